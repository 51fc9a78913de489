#pragma once

#include <cstdint>
#include <filesystem>

// What one look at a path, without following it, says about the file there:
// a scan of an installation reads everything it needs about a file from one
// look instead of asking for its kind, its size and its time in turn.
//
// Any thread may call it.
namespace pallion::platform {

struct FileFacts {
  bool exists = false;
  // A symbolic link or (on Windows) a reparse point, as junctions are.
  bool link = false;
  bool regular = false;
  std::uintmax_t size = 0;
  // As modified_time_ns gives it: nanoseconds since 1970-01-01 UTC.
  std::int64_t modified_ns = 0;
};

// A missing path, or one below something that is not a folder, gives
// `exists == false`. Other failures throw std::filesystem::filesystem_error.
FileFacts file_facts(const std::filesystem::path& path);

}  // namespace pallion::platform
