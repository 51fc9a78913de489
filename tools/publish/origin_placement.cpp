#include "publish/origin_placement.hpp"

#include <set>

#include "support/digest.hpp"
#include "support/durable_file.hpp"

namespace pallion::publish {

namespace fs = std::filesystem;

namespace {

// Syncs of separate files overlap; the file system commits them together.
constexpr std::size_t SYNCS_AT_ONCE = 16;

}  // namespace

bool holds_bytes(const fs::path& file, const std::string& sha) {
  std::error_code absent;
  return fs::is_regular_file(file, absent) && digest(file) == sha;
}

OriginPlacement::OriginPlacement(fs::path origin) : origin_(std::move(origin)) {}

void OriginPlacement::place(const fs::path& made, const fs::path& target, const std::string& sha) {
  fs::create_directories(target.parent_path());
  if (holds_bytes(target, sha)) {
    fs::remove(made);
    return;
  }
  fs::rename(made, target);
  placed_.push_back(target);
}

void OriginPlacement::make_durable() {
  sync_paths(placed_, SYNCS_AT_ONCE);
  // A new file, and a new folder, exist on storage only once the folder
  // that names them does.
  std::set<fs::path> folders;
  for (const fs::path& file : placed_) {
    for (fs::path folder = file.parent_path();; folder = folder.parent_path()) {
      if (!folders.insert(folder).second) break;
      const fs::path below = folder.lexically_relative(origin_);
      if (below.empty() || below == "." || *below.begin() == "..") break;
    }
  }
  for (const fs::path& folder : folders) sync_directory(folder);
  placed_.clear();
}

}  // namespace pallion::publish
