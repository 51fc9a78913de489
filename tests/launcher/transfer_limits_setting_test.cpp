// The test builds' shortened transfer limits, as the end-to-end tests write
// them.
#include "launcher/transfer_limits_setting.hpp"

#include <gtest/gtest.h>

namespace pallion::launcher {
namespace {

using std::chrono::milliseconds;

TEST(TransferLimitsSetting, ReadsFourPositiveNumbers) {
  // The order is bytes, milliseconds, milliseconds, bytes. Four different numbers are used, so two
  // fields read in the wrong order would show.
  std::optional<TransferLimits> read = parse_transfer_limits("1024/4000/3000/65536");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->minimum_bytes, 1024);
  EXPECT_EQ(read->minimum_period, milliseconds(4000));
  EXPECT_EQ(read->document_base, milliseconds(3000));
  EXPECT_EQ(read->document_rate, 65536);
}

TEST(TransferLimitsSetting, RefusesEveryOtherText) {
  // Covers too few and too many fields, zero, a negative number, a trailing space, letters and an
  // empty field; one bad field refuses the whole text.
  for (const char* text :
       {"", "1024/4000/3000", "1024/4000/3000/65536/1", "1024/4000/3000/0", "1024/-1/3000/65536",
        "1024/4000/3000/65536 ", "a/b/c/d", "1024//3000/65536"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_transfer_limits(text));
  }
}

}  // namespace
}  // namespace pallion::launcher
