#include "support/unicode_text.hpp"

#include <gtest/gtest.h>

namespace pallion {
namespace {

TEST(Casefold, FoldsFullyAsAFileSystemWouldCompare) {
  const std::pair<const char*, const char*> cases[] = {
      {"ABC", "abc"},
      {"Stra\xC3\x9F"
       "e",
       "strasse"},  // ß folds to ss
      {"STRASSE", "strasse"},
      {"\xC3\x89"
       "T\xC3\x89",
       "\xC3\xA9t\xC3\xA9"},   // ÉTÉ
      {"\xE1\xBA\x9E", "ss"},  // capital sharp s
      {"_internal/Data.BIN", "_internal/data.bin"},
  };
  for (auto [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(casefold(in), out);
  }
}

TEST(Utf8, ValidatesStrictly) {
  EXPECT_TRUE(valid_utf8("plain \xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(valid_utf8("\xC0\xAF"));          // overlong
  EXPECT_FALSE(valid_utf8("\xED\xA0\x80"));      // surrogate
  EXPECT_FALSE(valid_utf8("\xC3"));              // cut
  EXPECT_FALSE(valid_utf8("\xF4\x90\x80\x80"));  // above U+10FFFF
}

TEST(Cp437, MapsTheUpperHalf) {
  EXPECT_EQ(cp437_to_utf8("abc"), "abc");
  EXPECT_EQ(cp437_to_utf8("\x80\x87\xE1\xFF"), "\xC3\x87\xC3\xA7\xC3\x9F\xC2\xA0");  // Ç ç ß nbsp
}

}  // namespace
}  // namespace pallion
