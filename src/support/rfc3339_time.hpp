#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Instants written as RFC 3339 date-times, the form of the signed feed
// head's "expires". Reading is strict, since a signed value that a launcher
// reads differently from its publisher would be worse than none; writing
// always gives the plain UTC form with whole seconds.
//
// Nothing here holds state; any thread may call these.
namespace pallion {

using WallTime = std::chrono::system_clock::time_point;

// "YYYY-MM-DDTHH:MM:SS", an optional fraction of a second, then "Z" or an
// offset "+HH:MM"/"-HH:MM" ("T" and "Z" in either case). A leap second (:60)
// is the first instant of the next minute. An instant outside the clock's
// range is its first or last. Nothing for any other text, a date that does
// not exist included.
std::optional<WallTime> parse_rfc3339(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ", the fraction of a second dropped.
std::string format_rfc3339(WallTime time);

}  // namespace pallion
