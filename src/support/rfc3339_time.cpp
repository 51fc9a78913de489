#include "support/rfc3339_time.hpp"

#include <array>

namespace pallion {
namespace {

using namespace std::chrono;

// Reads exactly `count` decimal digits at `at`, moving past them.
std::optional<int> digits(std::string_view text, std::size_t& at, std::size_t count) {
  if (text.size() < at + count) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  at += count;
  return value;
}

bool expect(std::string_view text, std::size_t& at, std::string_view choices) {
  if (at >= text.size() || choices.find(text[at]) == std::string_view::npos) return false;
  ++at;
  return true;
}

// The fraction of a second after a ".", at least one digit; digits beyond
// the clock's nanoseconds only say how far within one nanosecond.
std::optional<nanoseconds> fraction(std::string_view text, std::size_t& at) {
  if (at >= text.size() || text[at] != '.') return nanoseconds(0);
  ++at;
  const std::size_t start = at;
  std::int64_t nanos = 0;
  std::int64_t scale = 100000000;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    nanos += (text[at] - '0') * scale;
    scale /= 10;
    ++at;
  }
  if (at == start) return std::nullopt;
  return nanoseconds(nanos);
}

// The offset from UTC: zero for "Z", else +HH:MM or -HH:MM.
std::optional<minutes> offset(std::string_view text, std::size_t& at) {
  if (expect(text, at, "Zz")) return minutes(0);
  if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
  const int sign = text[at++] == '-' ? -1 : 1;
  const auto hours = digits(text, at, 2);
  if (!hours || !expect(text, at, ":")) return std::nullopt;
  const auto mins = digits(text, at, 2);
  if (*hours > 23 || !mins || *mins > 59) return std::nullopt;
  return minutes(sign * (*hours * 60 + *mins));
}

}  // namespace

std::optional<WallTime> parse_rfc3339(std::string_view text) {
  std::size_t at = 0;
  const auto y = digits(text, at, 4);
  if (!y || !expect(text, at, "-")) return std::nullopt;
  const auto mo = digits(text, at, 2);
  if (!mo || !expect(text, at, "-")) return std::nullopt;
  const auto d = digits(text, at, 2);
  if (!d || !expect(text, at, "Tt")) return std::nullopt;
  const auto h = digits(text, at, 2);
  if (!h || !expect(text, at, ":")) return std::nullopt;
  const auto mi = digits(text, at, 2);
  if (!mi || !expect(text, at, ":")) return std::nullopt;
  const auto s = digits(text, at, 2);
  if (!s) return std::nullopt;
  const auto part = fraction(text, at);
  const auto shift = part ? offset(text, at) : std::nullopt;
  if (!shift || at != text.size()) return std::nullopt;

  const year_month_day date{year(*y), month(unsigned(*mo)), day(unsigned(*d))};
  if (!date.ok() || *h > 23 || *mi > 59 || *s > 60) return std::nullopt;
  // Whole seconds cannot overflow for four-digit years; the clock's own
  // range may be narrower (about 1678 to 2262 in nanoseconds), and an
  // instant beyond it is taken as the clock's first or last.
  const sys_seconds instant = sys_days(date) + hours(*h) + minutes(*mi) + seconds(*s) - *shift;
  if (instant >= floor<seconds>(WallTime::max()) - seconds(1)) return WallTime::max();
  if (instant <= ceil<seconds>(WallTime::min())) return WallTime::min();
  return time_point_cast<system_clock::duration>(instant + *part);
}

std::string format_rfc3339(WallTime time) {
  const auto whole = floor<seconds>(time);
  const auto day_start = floor<days>(whole);
  const year_month_day date{day_start};
  const hh_mm_ss clock{whole - day_start};
  const std::array<int, 6> fields = {
      int(date.year()),           int(unsigned(date.month())),  int(unsigned(date.day())),
      int(clock.hours().count()), int(clock.minutes().count()), int(clock.seconds().count())};
  const std::array<std::size_t, 6> widths = {4, 2, 2, 2, 2, 2};
  const std::string_view after = "--T::Z";
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    std::string number = std::to_string(fields[i]);
    out += std::string(widths[i] > number.size() ? widths[i] - number.size() : 0, '0') + number;
    out += after[i];
  }
  return out;
}

}  // namespace pallion
