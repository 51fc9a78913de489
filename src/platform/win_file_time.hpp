#pragma once

// Included by the Windows variants only: a FILETIME, which counts
// 100-nanosecond intervals since 1601-01-01 UTC, to and from nanoseconds
// since 1970, the unit of the installed state.
#include <windows.h>

#include <cstdint>

namespace pallion::platform {

inline constexpr std::int64_t UNIX_EPOCH_AS_FILETIME = 116444736000000000;

inline std::int64_t unix_ns(const FILETIME& time) {
  ULARGE_INTEGER ticks{};
  ticks.LowPart = time.dwLowDateTime;
  ticks.HighPart = time.dwHighDateTime;
  return (static_cast<std::int64_t>(ticks.QuadPart) - UNIX_EPOCH_AS_FILETIME) * 100;
}

// Floor division, so that a time before 1970 rounds down as on NTFS.
inline FILETIME file_time(std::int64_t ns) {
  std::int64_t ticks = ns / 100;
  if (ns % 100 < 0) --ticks;
  ULARGE_INTEGER value{};
  value.QuadPart = static_cast<ULONGLONG>(ticks + UNIX_EPOCH_AS_FILETIME);
  return FILETIME{value.LowPart, value.HighPart};
}

}  // namespace pallion::platform
