#include "engine/launcher_digest.hpp"

#include <algorithm>

#include "engine/engine_constants.hpp"
#include "support/digest.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

// A file below _launcher with the comparison keys of its components.
struct RuntimeFile {
  fs::path path;
  std::vector<std::string> keys;
};

// The UTF-8 form of each component, compared byte by byte, which is code
// point order, on every system. The publisher computes the announced digest
// wherever it runs (Linux, usually) and the launcher checks it on Windows: an
// order that followed each system's idea of letter case would give the same
// files two digests, and every self-update across the two would fail its
// check. A launcher folder comes from one archive whose names the path rules
// have already made unique without regard to case, so the order is total.
std::vector<std::string> component_keys(const fs::path& relative) {
  std::vector<std::string> keys;
  for (const fs::path& part : relative) {
    std::u8string name = part.u8string();
    keys.emplace_back(name.begin(), name.end());
  }
  return keys;
}

std::vector<RuntimeFile> runtime_files(const fs::path& runtime) {
  std::vector<RuntimeFile> files;
  if (!fs::is_directory(runtime)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(runtime)) {
    if (!entry.is_regular_file()) continue;
    files.push_back({entry.path(), component_keys(entry.path().lexically_relative(runtime))});
  }
  // Component by component: a whole-path comparison would put "x-y.dll"
  // before "x/y.dll", since "-" sorts before "/".
  std::sort(files.begin(), files.end(),
            [](const RuntimeFile& a, const RuntimeFile& b) { return a.keys < b.keys; });
  return files;
}

}  // namespace

std::vector<fs::path> launcher_files(const fs::path& root) {
  std::vector<fs::path> files;
  if (fs::is_regular_file(root / LAUNCHER)) files.push_back(root / LAUNCHER);
  for (RuntimeFile& file : runtime_files(root / "_launcher")) files.push_back(std::move(file.path));
  return files;
}

std::string launcher_digest(const fs::path& root) {
  Sha256 hash;
  for (const fs::path& file : launcher_files(root)) {
    std::u8string name = file.lexically_relative(root).generic_u8string();
    hash.update(name.data(), name.size());
    hash.update(std::string_view("\0", 1));
    hash.update(digest(file));
    hash.update("\n");
  }
  return hash.hex();
}

}  // namespace pallion
