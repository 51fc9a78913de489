#include "ui/utf8_edit.hpp"

#include <gtest/gtest.h>

namespace pallion::ui {
namespace {

struct EditCase {
  std::string text;
  std::string without_last;
  std::string without_first;
  std::size_t count;
};

TEST(Utf8Edit, DropsAndCountsWholeCodePoints) {
  const EditCase cases[] = {
      {"", "", "", 0},
      {"abc", "ab", "bc", 3},
      {"aí", "a", "í", 2},
      {"í…", "í", "…", 2},
      {"\xF0\x9F\x8E\xAE!", "\xF0\x9F\x8E\xAE", "!", 2},  // a four-byte emoji first
      {"x\xF0\x9F\x8E\xAE", "x", "\xF0\x9F\x8E\xAE", 2},
      {"a\x80", "a", "\x80", 2},              // a stray continuation byte counts alone
      {"\xC3", "", "", 1},                    // a cut lead byte
      {"a\xE2\x80", "a\xE2", "\xE2\x80", 3},  // a cut three-byte sequence
  };
  for (const EditCase& c : cases) {
    std::string last = c.text;
    drop_last_code_point(last);
    EXPECT_EQ(last, c.without_last) << c.text;
    std::string first = c.text;
    drop_first_code_point(first);
    EXPECT_EQ(first, c.without_first) << c.text;
    EXPECT_EQ(code_point_count(c.text), c.count) << c.text;
  }
}

}  // namespace
}  // namespace pallion::ui
