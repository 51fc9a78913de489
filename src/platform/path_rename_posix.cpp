/*
 * Forwards to std::filesystem::rename, whose POSIX errors keep the errno reason; the second
 * overload reports it through error instead of throwing.
 */
#include "platform/path_rename.hpp"

namespace pallion::platform {

void rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::filesystem::rename(from, to);
}

void rename_path(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::error_code& error) noexcept {
  std::filesystem::rename(from, to, error);
}

}  // namespace pallion::platform
