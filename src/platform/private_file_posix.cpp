/*
 * Creates the file exclusively, writes until every byte is out, then syncs before closing; a
 * failed write removes the partial file.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/private_file.hpp"

namespace pallion::platform {

void create_private_file(const std::filesystem::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), path.string());
  size_t written = 0;
  // write may take fewer bytes than asked: if 4 of 10 go out, the next call sends 6 from offset 4.
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // close and unlink may change errno.
      int saved = errno;
      ::close(fd);
      ::unlink(path.c_str());
      throw std::system_error(saved, std::generic_category(), path.string());
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0)
    throw std::system_error(errno, std::generic_category(), path.string());
}

}  // namespace pallion::platform
