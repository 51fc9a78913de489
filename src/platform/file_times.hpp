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

// Sets the last modification time of the file at `path` to `ns` nanoseconds
// since 1970-01-01 UTC, to the file system's own precision (whole
// nanoseconds here, 100 ns on NTFS); std::filesystem on Windows keeps whole
// seconds only. Throws std::filesystem::filesystem_error on failure.
void set_modified_time_ns(const std::filesystem::path& path, std::int64_t ns);

}  // namespace pallion::platform
