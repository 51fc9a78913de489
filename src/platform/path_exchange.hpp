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

// Where names cannot be exchanged, the next best for two regular files of
// one folder: `fresh` takes `live`'s name in one step and `live`'s old
// content stays under `old` (a second name made first), so that `live`
// always names a whole file. Gives false, having changed nothing, where the
// platform offers no such step (folders, and systems that exchange names);
// throws std::filesystem::filesystem_error, having changed nothing, on any
// other failure.
bool replace_keeping_old(const std::filesystem::path& fresh, const std::filesystem::path& live,
                         const std::filesystem::path& old);

}  // namespace pallion::platform
