/*
 * Checks decimal_magnitude, the power of ten of a number's first non-zero digit, on numbers given
 * as text.
 */
#include "support/decimal_magnitude.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pallion {
namespace {

TEST(DecimalMagnitude, IsWhereTheFirstSignificantDigitStands) {
  const std::string long_whole = "1" + std::string(400, '0') + "e-100";
  const std::string long_fraction = "0." + std::string(400, '0') + "7e100";
  // Zero has no such digit, so no magnitude. The 1 of long_whole stands at 400, and 400 - 100 is
  // 300; the 7 of long_fraction is the 401st decimal, and -401 + 100 is -301. Exponents too large
  // for long long give 2^40 or its negative.
  const struct {
    std::string number;
    std::optional<long long> magnitude;
  } cases[] = {
      {"0", std::nullopt},
      {"-0.000", std::nullopt},
      {"0e999", std::nullopt},
      {"7", 0},
      {"123", 2},
      {"-123", 2},
      {"0.0456", -2},
      {"-0.5", -1},
      {"1.5e5", 5},
      {"12.5E-3", -2},
      {"0.001e+3", 0},
      {"9e308", 308},
      {"1e-999", -999},
      {long_whole, 300},
      {long_fraction, -301},
      {"1e99999999999999999999", 1LL << 40},
      {"1e-99999999999999999999", -(1LL << 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number.substr(0, 24));
    EXPECT_EQ(decimal_magnitude(c.number), c.magnitude);
  }
}

}  // namespace
}  // namespace pallion
