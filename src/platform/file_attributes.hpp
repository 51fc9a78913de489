#pragma once

#include <filesystem>

namespace pallion::platform {

// Whether `path` itself, read without following it, is a symbolic link or
// (on Windows) carries the reparse-point attribute, as directory junctions
// do. A missing path is neither. Other failures to read the attributes
// throw std::filesystem::filesystem_error.
bool is_link_or_reparse_point(const std::filesystem::path& path);

}  // namespace pallion::platform
