#include "launcher/classic/progress_text.hpp"

#include <gtest/gtest.h>

namespace pallion::launcher::classic {
namespace {

TEST(ProgressPercent, RoundsToTheNearestWithHalvesToEven) {
  struct Case {
    std::int64_t done, total;
    long percent;
  };
  const Case cases[] = {
      {1, 8, 12},  // 12.5 goes down to the even 12
      {3, 8, 38},  // 37.5 goes up to the even 38
      {1, 3, 33},
      {2, 3, 67},
      {0, 5, 0},
      {5, 5, 100},
      {9, 5, 100},  // done above total stops at 100
      {1, 200, 0},  // 0.5 goes to 0
      {3, 200, 2},  // 1.5 goes to 2
      {5000000000, 10000000000, 50},
      // Exact halves that the double quotient misses: 23/40 × 100 comes out
      // as 57.49999999999999, 5750/10000 (a scan of 10000 files) likewise.
      {23, 40, 58},
      {5750, 10000, 58},
      {11, 40, 28},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progress_percent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}

TEST(ProgressDetail, IsThePercentADotAndTheFolder) {
  EXPECT_EQ(progress_detail(1, 8, "/games/Orvandel [1] $x"), "12%  ·  /games/Orvandel [1] $x");
}

}  // namespace
}  // namespace pallion::launcher::classic
