/*
 * Converts between the system's pair of seconds and nanoseconds and one signed 64-bit count. Both
 * directions follow links, so a link reads or changes its target's time.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_times.hpp"

namespace pallion::platform {

std::int64_t modified_time_ns(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    throw std::filesystem::filesystem_error("cannot read the modification time", path,
                                            std::error_code(errno, std::generic_category()));
  }
  // Holds before 1970 too: half a second before the epoch is -1 s and 500000000 ns, which gives
  // -500000000.
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

void set_modified_time_ns(const std::filesystem::path& path, std::int64_t ns) {
  // Floor division: a time before 1970 keeps a non-negative nanosecond part.
  std::int64_t seconds = ns / 1000000000;
  std::int64_t rest = ns % 1000000000;
  // C++ division rounds toward zero: -1500000000 gives -1 and -500000000, corrected here to -2 s
  // and 500000000 ns.
  if (rest < 0) {
    rest += 1000000000;
    --seconds;
  }
  // The first entry is the access time, which UTIME_OMIT leaves as it is.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(seconds), rest}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
    throw std::filesystem::filesystem_error("cannot set the modification time", path,
                                            std::error_code(errno, std::generic_category()));
  }
}

}  // namespace pallion::platform
