#include <windows.h>

#include "support/symbolic_link.hpp"

namespace pallion::testbench {
namespace {

// Without developer mode the flag is refused on older systems; the call is
// tried once more without it.
bool link(const std::filesystem::path& target, const std::filesystem::path& link, DWORD kind) {
  if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                             kind | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
    ::CreateSymbolicLinkW(link.c_str(), target.c_str(), kind);
  const DWORD attributes = ::GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link_path) {
  return link(target, link_path, 0);
}

bool make_directory_symlink(const std::filesystem::path& target,
                            const std::filesystem::path& link_path) {
  return link(target, link_path, SYMBOLIC_LINK_FLAG_DIRECTORY);
}

}  // namespace pallion::testbench
