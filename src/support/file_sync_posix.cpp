/*
 * Forces files, folders and renames to storage with POSIX calls; the syncs and the rename throw on
 * failure. Syncing a stream reaches only the bytes already flushed from it, so callers flush
 * first.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "support/durable_file.hpp"
#include "support/file_sync.hpp"

namespace pallion {

void sync_file(std::FILE* file, const std::filesystem::path& name) {
  if (::fsync(::fileno(file)) != 0)
    throw std::system_error(errno, std::generic_category(), name.string());
}

void request_writeback(std::FILE* file) {
#ifdef __linux__
  ::sync_file_range(::fileno(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
#endif
}

void rename_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::rename(from, to);
  // A bare file name has an empty parent path, which open would refuse, so the current folder is
  // named.
  sync_directory(to.parent_path().empty() ? "." : to.parent_path());
}

void sync_path(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), file.string());
  int rc = ::fsync(fd);
  // close may change errno, so the result of fsync is kept first.
  int saved = errno;
  ::close(fd);
  if (rc != 0) throw std::system_error(saved, std::generic_category(), file.string());
}

void sync_directory(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), folder.string());
  int rc = ::fsync(fd);
  int saved = errno;
  ::close(fd);
  // EINVAL means that this descriptor cannot be synced at all, which is let pass for a folder.
  if (rc != 0 && saved != EINVAL)
    throw std::system_error(saved, std::generic_category(), folder.string());
}

}  // namespace pallion
