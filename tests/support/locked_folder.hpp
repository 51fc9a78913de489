#pragma once

#include <filesystem>

// A folder whose entries nobody may change, for tests of a refused rename.
// Undone on destruction. Where the system offers no such lock, locked() is
// false and the test skips.
namespace pallion::testbench {

class LockedFolder {
 public:
  explicit LockedFolder(std::filesystem::path folder);
  ~LockedFolder();
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;
  bool locked() const { return locked_; }

 private:
  std::filesystem::path folder_;
  bool locked_ = false;
};

}  // namespace pallion::testbench
