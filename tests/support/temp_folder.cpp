#include "support/temp_folder.hpp"

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <system_error>

namespace pallion {

TempFolder::TempFolder() {
  static std::atomic<unsigned> counter{0};
  std::random_device entropy;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    auto name = "pallion-test-" + std::to_string(entropy()) + "-" + std::to_string(counter++);
    path_ = base / name;
    // False means that the name already exists, so another is tried; other failures throw.
    if (std::filesystem::create_directory(path_)) break;
  }
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Tests may leave read-only folders behind; make them writable first. A
  // read-only file, too: Windows refuses to delete one.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_symlink(ignored)) continue;
    if (it->is_directory(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
    else if (it->is_regular_file(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace pallion
