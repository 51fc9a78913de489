/*
 * Checks the three steps by which a download rate limit is settled, with 0 meaning no limit. Text
 * from an option is parsed strictly and refused when out of range, whereas a number from the
 * settings is pulled into range and anything unusable there counts as 0. The last step chooses
 * between the two.
 */
#include "launcher/rate_limit_setting.hpp"

#include <gtest/gtest.h>

namespace pallion::launcher {
namespace {

TEST(ParseRateLimit, Table) {
  // K and M multiply by 1024 and 1048576, so 500K is 512000. Apart from 0, a value must lie
  // between 16384 and 2^40; 99999999999M fits 64 bits but is far above that.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"0", 0},
      {"16384", 16384},
      {"16383", std::nullopt},  // below the smallest limit taken
      {"1", std::nullopt},
      {"16k", 16384},
      {"500K", 512000},
      {"2M", 2097152},
      {"1048576", 1048576},
      {"1099511627776", std::int64_t{1} << 40},
      {"1099511627777", std::nullopt},
      {"9999999999999999999", std::nullopt},
      {"99999999999M", std::nullopt},
      {"", std::nullopt},
      {"K", std::nullopt},
      {"-1", std::nullopt},
      {"+5M", std::nullopt},
      {"5 M", std::nullopt},
      {"5MB", std::nullopt},
      {"0x10000", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parse_rate_limit(text), expected);
  }
}

TEST(SettingsRateLimit, ReadsOnlyAnIntegerAndKeepsItInRange) {
  // 1000 is raised to the minimum and 2^64 - 1, too large for a signed 64-bit integer, is lowered
  // to the maximum. Negative numbers, fractions, text and null give 0.
  const std::pair<const char*, std::int64_t> cases[] = {
      {R"({})", 0},
      {R"({"language":"en"})", 0},
      {R"({"downloadRateLimit":1048576})", 1048576},
      {R"({"downloadRateLimit":0})", 0},
      {R"({"downloadRateLimit":1000})", MINIMUM_RATE_LIMIT},
      {R"({"downloadRateLimit":18446744073709551615})", MAXIMUM_RATE_LIMIT},
      {R"({"downloadRateLimit":-5})", 0},
      {R"({"downloadRateLimit":1.5e6})", 0},
      {R"({"downloadRateLimit":"2M"})", 0},
      {R"({"downloadRateLimit":null})", 0},
      {R"([1048576])", 0},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(settings_rate_limit(Json::parse(text)), expected);
  }
}

TEST(RunRateLimit, TheOptionWins_EvenWhenItSaysNone) {
  const Json settings = Json::parse(R"({"downloadRateLimit":1048576})");
  // An absent option and an option of 0 differ: the first falls back to the settings, the second
  // lifts their limit.
  EXPECT_EQ(run_rate_limit(std::nullopt, settings), 1048576);
  EXPECT_EQ(run_rate_limit(65536, settings), 65536);
  EXPECT_EQ(run_rate_limit(0, settings), 0);
}

}  // namespace
}  // namespace pallion::launcher
