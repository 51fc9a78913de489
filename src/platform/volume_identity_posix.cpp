/*
 * Finds the device a path lies on and compares folders by their resolved paths. The device number
 * comes straight from stat, which follows links. Both comparisons first make their paths absolute
 * and resolve links, then compare names exactly, case included.
 */
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "platform/volume_identity.hpp"

namespace pallion::platform {

std::uint64_t volume_identity(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    throw std::filesystem::filesystem_error("cannot read the volume", path,
                                            std::error_code(errno, std::generic_category()));
  return static_cast<std::uint64_t>(info.st_dev);
}

namespace {

std::filesystem::path resolved(const std::filesystem::path& path) {
  return std::filesystem::weakly_canonical(std::filesystem::absolute(path));
}

// Component by component, so that "/a/bc" does not count as inside "/a/b";
// an empty last component (a trailing separator) is no component.
bool within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto part = inner.begin();
  for (const std::filesystem::path& step : outer) {
    if (step.empty()) continue;
    // Running out of inner components means outer is deeper: "/a" is not within "/a/b", while
    // "/a/b" is within "/a" and also within itself.
    if (part == inner.end() || *part != step) return false;
    ++part;
  }
  return true;
}

}  // namespace

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return resolved(a) == resolved(b);
}

bool folders_overlap(const std::filesystem::path& a, const std::filesystem::path& b) {
  const std::filesystem::path left = resolved(a), right = resolved(b);
  // Either folder may be the outer one, so both directions are tried.
  return within(left, right) || within(right, left);
}

}  // namespace pallion::platform
