#pragma once

#include <filesystem>

// Symbolic links for tests of what the launcher refuses to follow, made with
// the system's own call (libstdc++ makes none on Windows). Gives false when
// the system made no link (Windows without the right to make one, or a wine
// without them); the test then skips.
namespace pallion::testbench {

bool make_symlink(const std::filesystem::path& target, const std::filesystem::path& link);
bool make_directory_symlink(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace pallion::testbench
