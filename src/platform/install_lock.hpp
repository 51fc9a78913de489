#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>

// The operating system's side of the install lock: an exclusive,
// non-waiting lock on one byte file that lives as long as this object. The
// lock belongs to the open file, so a second lock on the same path fails
// even inside the same process.
//
// Thread-safety: one object is owned by one scope on one thread; it may be
// destroyed on another thread than the one that made it.
namespace pallion::platform {

// The file could be opened but not prepared or locked: another holder has
// it (or its first byte could not be written).
class LockHeld : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LockedFile {
 public:
  // Creates the file's folder and the file when missing, writes the byte
  // "0" into an empty file, and takes the lock. Throws std::system_error
  // when the folder or the file cannot be made or opened, LockHeld when
  // the byte or the lock cannot be had.
  explicit LockedFile(const std::filesystem::path& path);
  ~LockedFile();  // closes the file, which releases the lock
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

 private:
  std::intptr_t handle_;
};

}  // namespace pallion::platform
