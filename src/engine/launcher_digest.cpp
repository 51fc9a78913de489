#include "engine/launcher_digest.hpp"

#include <algorithm>

#include "engine/engine_constants.hpp"
#include "platform/file_name_order.hpp"
#include "support/digest.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

// A file below _launcher with the comparison keys of its components.
struct RuntimeFile {
  fs::path path;
  std::vector<std::string> keys;
};

std::vector<std::string> component_keys(const fs::path& relative) {
  std::vector<std::string> keys;
  for (const fs::path& part : relative) {
    std::u8string name = part.u8string();
    keys.push_back(platform::name_order_key(std::string(name.begin(), name.end())));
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
