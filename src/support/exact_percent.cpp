/*
 * Takes the floor of the division on 128-bit integers, then rounds by the remainder and clamps to
 * 64 bits.
 */
#include "support/exact_percent.hpp"

#include <limits>

namespace pallion {

std::int64_t exact_percent(WideCount part, WideCount whole) {
  if (whole < 0) {
    part = -part;
    whole = -whole;
  }
  const WideCount scaled = part * 100;
  WideCount quotient = scaled / whole;
  WideCount rest = scaled % whole;
  // Division truncates toward zero; the rounding below wants the floor.
  if (rest < 0) {
    quotient -= 1;
    rest += whole;
  }
  // For -5 of 1000 the floor is -1 with rest 500, an exact half; -1 is odd, so the result is 0.
  if (rest * 2 > whole || (rest * 2 == whole && quotient % 2 != 0)) quotient += 1;
  constexpr auto LOWEST = std::numeric_limits<std::int64_t>::min();
  constexpr auto HIGHEST = std::numeric_limits<std::int64_t>::max();
  if (quotient < LOWEST) return LOWEST;
  if (quotient > HIGHEST) return HIGHEST;
  return static_cast<std::int64_t>(quotient);
}

}  // namespace pallion
