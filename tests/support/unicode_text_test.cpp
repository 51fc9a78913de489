#include "support/unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// One sequence at the start, whatever follows it.
TEST(Utf8, SequenceLengthIsThatOfTheFirstWellFormedSequence) {
  struct Case {
    std::string bytes;
    std::size_t length;
  };
  const std::vector<Case> cases = {
      {"", 0},
      {"a\xC3\xA9", 1},
      {"\xC3\xA9z", 2},
      {"\xE2\x82\xAC\xFF", 3},
      {"\xF0\x9F\x98\x80", 4},
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
      {"\xF4\x90\x80\x80", 0},  // above it
      {"\xC0\xAF", 0},          // overlong
      {"\xE0\x80\xAF", 0},      // overlong
      {"\xED\xA0\x80", 0},      // surrogate
      {"\xE2\x82", 0},          // cut
      {"\x80", 0},              // a continuation alone
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(utf8_sequence_length(c.bytes), c.length);
  }
}

TEST(Cp437, MapsTheUpperHalf) {
  EXPECT_EQ(cp437_to_utf8("abc"), "abc");
  EXPECT_EQ(cp437_to_utf8("\x80\x87\xE1\xFF"), "\xC3\x87\xC3\xA7\xC3\x9F\xC2\xA0");  // Ç ç ß nbsp
}

}  // namespace
}  // namespace pallion
