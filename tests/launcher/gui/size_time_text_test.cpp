/*
 * Two tables pin down how byte counts and durations turn into short texts, including ties, unit
 * limits and values that are negative, NaN or infinite.
 */
#include "launcher/gui/size_time_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace pallion::launcher::gui {
namespace {

constexpr double KB = 1024.0;
constexpr double GB = 1024.0 * 1024.0 * 1024.0;

TEST(SizeText, Table) {
  struct Case {
    double value;
    const char* text;
  };
  // The unit is chosen before rounding: 1048575 is just under 1 MB, so it stays in KB and rounds
  // up to 1024.0.
  const Case cases[] = {
      {0, "0 B"},
      {1, "1 B"},
      {1023, "1023 B"},
      {1023.5, "1024 B"},  // a tie, rounded to the even neighbour, still in B
      {0.5, "0 B"},
      {1.5, "2 B"},
      {2.5, "2 B"},
      {1024, "1.0 KB"},
      {1536, "1.5 KB"},
      {1.25 * KB, "1.2 KB"},  // exact tie at one decimal goes to the even digit
      {1.75 * KB, "1.8 KB"},
      {1048575, "1024.0 KB"},
      {1048576, "1.0 MB"},
      {5 * GB, "5.0 GB"},
      {2048 * GB, "2048.0 GB"},  // no unit above GB
      {-5, "0 B"},
      {std::nan(""), "0 B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(size_text(c.value), c.text);
  }
}

TEST(TimeText, Table) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Parts are cut, not rounded, and from an hour on the seconds are dropped: 100000 is 27 hours
  // and 2800 seconds, thus 46 minutes. Infinity is capped at 9 × 10^18 seconds, which still fits a
  // signed 64-bit integer.
  const Case cases[] = {
      {0, "0s"},
      {-1, "0s"},
      {-3600.5, "0s"},
      {std::nan(""), "0s"},
      {45, "45s"},
      {59.9, "59s"},
      {60, "1m 00s"},
      {127, "2m 07s"},
      {3599, "59m 59s"},
      {3600, "1h 00m"},
      {3661, "1h 01m"},
      {100000, "27h 46m"},
      {std::numeric_limits<double>::infinity(), "2500000000000000h 00m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(time_text(c.seconds), c.text);
  }
}

}  // namespace
}  // namespace pallion::launcher::gui
