#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>

namespace pallion::platform {

// Removes `path` and, when it is a folder, everything in it, as
// std::filesystem::remove_all does, but never through a link: a symbolic
// link or (on Windows) a junction met at any depth, `path` itself included,
// is removed as a link and what it leads to stays. The library's remove_all
// on Windows follows both. Gives the number of entries removed (0 for a
// missing path); the first form throws std::filesystem::filesystem_error,
// the second sets `error` and gives static_cast<std::uintmax_t>(-1).
std::uintmax_t remove_tree(const std::filesystem::path& path);
std::uintmax_t remove_tree(const std::filesystem::path& path, std::error_code& error);

}  // namespace pallion::platform
