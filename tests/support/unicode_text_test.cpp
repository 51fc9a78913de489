#include "support/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>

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
      {"_INTERNAL/LONG NAME \xC3\x89T\xC3\x89", "_internal/long name \xC3\xA9t\xC3\xA9"},
  };
  for (auto [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(casefold(in), out);
  }
}

// Unicode folds A to Z and nothing else of ASCII, whether the text is all
// ASCII or not.
TEST(Casefold, FoldsEveryAsciiCharacterAsUnicodeDoes) {
  for (int c = 0; c < 128; ++c) {
    SCOPED_TRACE(c);
    const std::string alone(1, static_cast<char>(c));
    const std::string folded(1, static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    EXPECT_EQ(casefold(alone), folded);
    EXPECT_EQ(casefold(alone + "\xC3\x89"), folded + "\xC3\xA9");
  }
}

TEST(Utf8, ValidatesStrictly) {
  EXPECT_TRUE(valid_utf8("plain \xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_TRUE(valid_utf8(std::string("a\0b", 3)));
  // A fault after a long run of ASCII, at every place within a word.
  for (std::size_t ascii = 0; ascii < 20; ++ascii) {
    SCOPED_TRACE(ascii);
    const std::string run(ascii, 'a');
    EXPECT_TRUE(valid_utf8(run + "\xC3\xA9" + run));
    EXPECT_FALSE(valid_utf8(run + "\xC3"));
    EXPECT_FALSE(valid_utf8(run + "\xED\xA0\x80" + run));
    EXPECT_FALSE(valid_utf8(run + "\xFF" + run));
  }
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
