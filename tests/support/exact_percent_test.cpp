#include "support/exact_percent.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace pallion {
namespace {

TEST(ExactPercent, RoundsTheTrueShareWithHalvesToEven) {
  constexpr std::int64_t BIG = std::numeric_limits<std::int64_t>::max();
  const struct {
    WideCount part, whole;
    std::int64_t percent;
  } cases[] = {
      {1, 8, 12},     // 12.5
      {3, 8, 38},     // 37.5
      {23, 40, 58},   // 57.5, which a double writes as 57.49999999999999
      {29, 200, 14},  // 14.5, which a double writes as 14.499999999999998
      {1, 3, 33},
      {2, 3, 67},
      {12, 10, 120},
      {-1, 8, -12},  // -12.5
      {1, -8, -12},
      {-3, -8, 38},
      {BIG - 1, BIG, 100},
      {BIG / 2, BIG, 50},  // just below a half
      // Counts far beyond the 64-bit range of a percentage are clamped.
      {BIG, 1, BIG},
      {-WideCount(BIG), 1, std::numeric_limits<std::int64_t>::min()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<long long>(c.part));
    EXPECT_EQ(exact_percent(c.part, c.whole), c.percent);
  }
}

}  // namespace
}  // namespace pallion
