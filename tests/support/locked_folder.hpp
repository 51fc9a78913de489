#pragma once

#include <filesystem>

// A folder whose entries nobody may change, and which cannot be moved to
// another folder: read-only for an ordinary user; for root, whom permissions
// do not stop, immutable (chattr +i). Undone on destruction. Tests use it to
// make one rename or one removal fail for real. Where the system offers no
// such lock, locked() is false and the test skips.
namespace pallion::testbench {

class LockedFolder {
 public:
  explicit LockedFolder(std::filesystem::path folder);
  ~LockedFolder();
  LockedFolder(const LockedFolder&) = delete;
  LockedFolder& operator=(const LockedFolder&) = delete;

  // False where no way is available (root without chattr, Windows).
  bool locked() const { return locked_; }

 private:
  std::filesystem::path folder_;
  bool locked_ = false;
};

}  // namespace pallion::testbench
