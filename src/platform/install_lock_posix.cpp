#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/install_lock.hpp"

namespace pallion::platform {

namespace {

int open_for_lock(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(), "cannot open " + path.string());
  }
  return fd;
}

// There must be a byte to lock on the platforms that lock byte ranges; the
// same file is shared with them, so it gets one everywhere.
bool ensure_first_byte(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  if (info.st_size > 0) return true;
  return ::write(fd, "0", 1) == 1;
}

}  // namespace

LockedFile::LockedFile(const std::filesystem::path& path) : handle_(open_for_lock(path)) {
  int fd = static_cast<int>(handle_);
  if (!ensure_first_byte(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    throw LockHeld("the lock on " + path.string() + " is held");
  }
}

LockedFile::~LockedFile() {
  ::close(static_cast<int>(handle_));
}

}  // namespace pallion::platform
