#include "launcher/gui/size_time_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace pallion::launcher::gui {
namespace {

// std::to_chars with a precision rounds the exact binary value to nearest,
// a tie to even, and never looks at the locale: exactly the form we need.
std::string fixed(double value, int decimals) {
  std::array<char, 400> buffer{};
  auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                    std::chars_format::fixed, decimals);
  if (error != std::errc()) return "?";
  return std::string(buffer.data(), end);
}

// Built by appending: GCC 12's optimiser reads "" + string as a copy of
// impossible length and warns (-Wrestrict) in release builds.
std::string two_digits(std::int64_t value) {
  std::string text = value < 10 ? "0" : "";
  text += std::to_string(value);
  return text;
}

// Whole seconds, clamped so that huge or NaN values cannot overflow the cast.
std::int64_t whole_seconds(double seconds) {
  if (!(seconds > 0)) return 0;
  constexpr double LIMIT = 9.0e18;
  return static_cast<std::int64_t>(std::trunc(std::fmin(seconds, LIMIT)));
}

}  // namespace

std::string size_text(double value) {
  constexpr std::array<std::string_view, 4> UNITS = {"B", "KB", "MB", "GB"};
  if (!(value > 0)) value = 0;
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < UNITS.size()) {
    value /= 1024.0;
    ++unit;
  }
  std::string text = fixed(value, unit == 0 ? 0 : 1);
  text += ' ';
  text += UNITS[unit];
  return text;
}

std::string time_text(double seconds) {
  const std::int64_t s = whole_seconds(seconds);
  if (s >= 3600) return std::to_string(s / 3600) + "h " + two_digits(s % 3600 / 60) + "m";
  if (s >= 60) return std::to_string(s / 60) + "m " + two_digits(s % 60) + "s";
  return std::to_string(s) + "s";
}

}  // namespace pallion::launcher::gui
