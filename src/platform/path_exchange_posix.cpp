#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <system_error>

#include "platform/path_exchange.hpp"

namespace pallion::platform {

bool exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b) {
#if defined(__linux__) && defined(RENAME_EXCHANGE)
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
  // Older kernels and some file systems (network ones among them) lack it.
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return false;
  throw std::filesystem::filesystem_error("cannot exchange", a, b,
                                          std::error_code(errno, std::generic_category()));
#else
  (void)a;
  (void)b;
  return false;
#endif
}

}  // namespace pallion::platform
