/*
 * Finds the first non-zero digit by counting characters rather than converting: one pass walks the
 * sign, the whole part, the fraction and the exponent, and the exponent then shifts the place
 * found.
 */
#include "support/decimal_magnitude.hpp"

#include <algorithm>

namespace pallion {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::optional<long long> decimal_magnitude(std::string_view number) {
  std::size_t at = number.starts_with('-') ? 1 : 0;
  long long whole = 0;  // significant digits before the point
  for (; at < number.size() && is_digit(number[at]); ++at)
    if (whole > 0 || number[at] != '0') ++whole;
  long long zeros = 0;  // of a fraction after a lone 0, before its first other digit
  bool significant = whole > 0;
  if (at < number.size() && number[at] == '.') {
    for (++at; at < number.size() && is_digit(number[at]); ++at) {
      if (significant) continue;
      if (number[at] == '0') {
        ++zeros;
      } else {
        significant = true;
      }
    }
  }
  if (!significant) return std::nullopt;
  long long exponent = 0;
  if (at < number.size() && (number[at] == 'e' || number[at] == 'E')) {
    ++at;
    const bool minus = at < number.size() && number[at] == '-';
    if (at < number.size() && (number[at] == '+' || number[at] == '-')) ++at;
    // Capped at every step, so the next multiplication by ten stays far inside a long long.
    for (; at < number.size() && is_digit(number[at]); ++at)
      exponent = std::min(exponent * 10 + (number[at] - '0'), 1LL << 40);
    if (minus) exponent = -exponent;
  }
  // For 0.0456e3, whole is 0, zeros is 1 and exponent is 3: -1 - 1 + 3 gives 1, as in 45.6.
  return (whole > 0 ? whole - 1 : -zeros - 1) + exponent;
}

}  // namespace pallion
