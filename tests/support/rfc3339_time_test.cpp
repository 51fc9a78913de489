#include "support/rfc3339_time.hpp"

#include <gtest/gtest.h>

namespace pallion {
namespace {

using namespace std::chrono;

WallTime utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0) {
  return sys_days(year_month_day{year(y), month(mo), day(d)}) + hours(h) + minutes(mi) + seconds(s);
}

TEST(Rfc3339, ReadsUtcOffsetsFractionsAndLeapSeconds) {
  struct Case {
    const char* text;
    WallTime instant;
  } cases[] = {
      {"2025-06-01T12:30:45Z", utc(2025, 6, 1, 12, 30, 45)},
      {"2025-06-01t12:30:45z", utc(2025, 6, 1, 12, 30, 45)},
      {"2025-06-01T12:30:45+02:00", utc(2025, 6, 1, 10, 30, 45)},
      {"2025-06-01T00:30:00-03:30", utc(2025, 6, 1, 4, 0, 0)},
      {"2025-06-01T12:30:45.5Z", utc(2025, 6, 1, 12, 30, 45) + milliseconds(500)},
      {"2025-06-01T12:30:45.1234567891Z", utc(2025, 6, 1, 12, 30, 45) + nanoseconds(123456789)},
      {"2024-02-29T00:00:00Z", utc(2024, 2, 29)},
      {"2016-12-31T23:59:60Z", utc(2017, 1, 1)},
      {"1969-12-31T23:59:59Z", utc(1969, 12, 31, 23, 59, 59)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = parse_rfc3339(c.text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(time_point_cast<nanoseconds>(*read), time_point_cast<nanoseconds>(c.instant));
  }
}

TEST(Rfc3339, RefusesEverythingElse) {
  for (const char* text : {
           "",
           "2025-06-01",                       // no time
           "2025-06-01T12:30:45",              // no offset
           "2025-06-01 12:30:45Z",             // a blank for the T
           "2025-6-01T12:30:45Z",              // a short month
           "2025-06-01T12:30Z",                // no seconds
           "2025-06-01T12:30:45.Z",            // a point without digits
           "2025-06-01T12:30:45+0200",         // an offset without colon
           "2025-06-01T12:30:45+24:00",        // an offset hour out of range
           "2025-06-01T12:30:45Z ",            // a trailing blank
           "2025-02-29T00:00:00Z",             // not a leap year
           "2025-13-01T00:00:00Z",             // month 13
           "2025-06-31T00:00:00Z",             // June has 30 days
           "2025-06-01T24:00:00Z",             // hour 24
           "2025-06-01T12:60:00Z",             // minute 60
           "2025-06-01T12:30:61Z",             // second 61
           "+2025-06-01T12:30:45Z",            // a signed year
           "2025-06-01T12:30:45\xef\xbc\xba",  // a full-width Z
       }) {
    EXPECT_EQ(parse_rfc3339(text), std::nullopt) << text;
  }
}

// Far dates stay in order whatever the clock's range: "never" is later than
// any date a release is signed at.
TEST(Rfc3339, FarDatesStayInOrder) {
  const auto never = parse_rfc3339("9999-12-31T23:59:59Z");
  const auto long_ago = parse_rfc3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(never && long_ago);
  EXPECT_GT(*never, utc(2200, 1, 1));
  EXPECT_LT(*long_ago, utc(1700, 1, 1));
}

TEST(Rfc3339, WritesUtcWithWholeSecondsAndReadsItBack) {
  EXPECT_EQ(format_rfc3339(utc(2025, 6, 1, 9, 5, 7) + milliseconds(999)), "2025-06-01T09:05:07Z");
  EXPECT_EQ(format_rfc3339(utc(1999, 12, 31, 23, 59, 59)), "1999-12-31T23:59:59Z");
  const WallTime instant = utc(2031, 3, 4, 5, 6, 7);
  EXPECT_EQ(parse_rfc3339(format_rfc3339(instant)), instant);
}

}  // namespace
}  // namespace pallion
