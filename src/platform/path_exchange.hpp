#pragma once

#include <filesystem>

// Exchanging two names in one step, so that neither is ever missing: how a
// new file or folder takes an old one's place without a moment in between
// where a crash would leave neither.
namespace pallion::platform {

// Swaps what `a` and `b` name, both existing entries of one volume. Gives
// false, having changed nothing, where the platform or the file system
// cannot do it in one step; the caller then falls back to two renames.
// Throws std::filesystem::filesystem_error on any other failure.
bool exchange_paths(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace pallion::platform
