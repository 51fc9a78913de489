/*
 * Compares percent_decoded with a table of texts, where nullopt marks an escape that is cut short
 * or not hexadecimal.
 */
#include "support/percent_decoding.hpp"

#include <gtest/gtest.h>

namespace pallion {
namespace {

TEST(PercentDecoding, DecodesEscapesAndRefusesBrokenOnes) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"p%40ss%3Aword", "p@ss:word"},
      {"%c3%a9", "\xC3\xA9"},
      {"%00", std::string(1, '\0')},
      {"100%", std::nullopt},
      {"%4", std::nullopt},
      {"%zz", std::nullopt},
      {"a%4g", std::nullopt},
  };
  for (const auto& [text, decoded] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(percent_decoded(text), decoded);
  }
}

}  // namespace
}  // namespace pallion
