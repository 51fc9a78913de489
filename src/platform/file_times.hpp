#pragma once

#include <cstdint>
#include <filesystem>

// File modification times as the installed state records them: whole
// nanoseconds since the Unix epoch, so that a later scan can tell an
// untouched file from one rewritten within the same second.
//
// Any thread may call it.
namespace pallion::platform {

// The last modification time of the file at `path` (links followed), in
// nanoseconds since 1970-01-01 UTC. Throws std::filesystem::filesystem_error
// when the file cannot be looked at.
std::int64_t modified_time_ns(const std::filesystem::path& path);

}  // namespace pallion::platform
