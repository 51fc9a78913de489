// The reader must report every text exactly as the library's strict parser
// does: the same events with the same values, and a failure for the same
// texts.
#include "support/json_events.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/json_events_record.hpp"
#include "support/json_near_texts.hpp"

namespace pallion {
namespace {

using namespace std::string_literals;
using testbench::library_events;
using testbench::reader_events;

// The exact decimal text of mantissa * 2^exponent, so that a number can be
// written at the midpoint of two doubles, where rounding is hardest, and a
// hair either side of it.
std::string exact_decimal(std::uint64_t mantissa, int exponent) {
  std::vector<int> digits;  // least significant first
  for (; mantissa; mantissa /= 10) digits.push_back(static_cast<int>(mantissa % 10));
  const int factor = exponent >= 0 ? 2 : 5;
  for (int step = 0; step < (exponent >= 0 ? exponent : -exponent); ++step) {
    int carry = 0;
    for (int& digit : digits) {
      const int product = digit * factor + carry;
      digit = product % 10;
      carry = product / 10;
    }
    if (carry) digits.push_back(carry);
  }
  std::string text;
  for (auto at = digits.rbegin(); at != digits.rend(); ++at) text += static_cast<char>('0' + *at);
  return exponent >= 0 ? text : text + "e-" + std::to_string(-exponent);
}

// The same number and one just above and just below it: a digit more, and
// the last digit one less followed by a nine. `exact` must not end in 0,
// which an odd number times a power of five, or a number 5 does not divide
// times a power of two, never does.
std::vector<std::string> around(const std::string& exact) {
  const std::size_t e = exact.find('e');
  std::string digits = exact.substr(0, e);
  const int shift = e == std::string::npos ? 0 : std::stoi(exact.substr(e + 1));
  const auto written = [](const std::string& body, int exponent) {
    return exponent ? body + "e" + std::to_string(exponent) : body;
  };
  std::string below = digits;
  --below.back();
  return {exact, written(digits + "1", shift - 1), written(below + "9", shift - 1)};
}

TEST(JsonEvents, ReportsWhatTheLibraryReports) {
  std::vector<std::string> texts = {
      // values of every kind, nested, with white space everywhere it may be
      R"({"a":1,"b":[true,false,null,-3,18446744073709551615,1.5e3,"x\n\u00e9"],"a":{"c":{}}})",
      " \t\r\n[ [ ] , { } , [ { \"k\" : [ 1 , { \"k\" : 2 } ] } ] , \"\" , 0 ] \n",
      "\xEF\xBB\xBF{\"bom\":true}",
      "\"\"",
      "0",
      "-0",
      "-0.0",
      "0e0",
      "1E+2",
      "1e-2",
      "12.5E-3",
      // integers at and beyond the bounds of 64 bits
      "9223372036854775807",
      "9223372036854775808",
      "-9223372036854775808",
      "-9223372036854775809",
      "18446744073709551615",
      "18446744073709551616",
      "123456789012345678901234567890",
      // doubles at the edges of their range, and beyond
      "1.7976931348623157e308",
      "1e308",
      "2e308",
      "1e999",
      "-1e999",
      "1e-320",
      "4e-324",
      "2e-324",
      "1e-999",
      "-1e-999",
      "0.0000001e-330",
      "1234.5e305",
      "0.000e999",
      // strings: escapes, surrogates, control characters, UTF-8
      R"("\" \\ \/ \b \f \n \r \t \u0000 \u001f \u00FF \uffff")",
      R"("\ud83d\ude00")",
      R"("\ud83d")",
      R"("\ud83dx")",
      R"("\ude00")",
      R"("\ud83d\u0041")",
      R"("\u12")",
      R"("\x")",
      "\"a\x01\"",
      "\"tab\there\"",
      "\"\x7f\"",
      "\"\xC3\xA9\"",
      "\"\xC3\"",
      "\"\xC0\xAF\"",
      "\"\xE0\x80\xAF\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x8F\xBF\xBF\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xF0\x9F\x98\x80\"",
      "\"\xFF\"",
      "\"\x80\"",
      "\"unterminated",
      // what is not JSON
      "",
      " ",
      "{",
      "[",
      "}",
      "]",
      "[1,]",
      "{\"a\":1,}",
      "{\"a\"}",
      "{\"a\" 1}",
      "{1:2}",
      "[1 2]",
      "01",
      "-",
      "1.",
      ".5",
      "1e",
      "1e+",
      "+1",
      "- 1",
      "tru",
      "true false",
      "nul",
      "nullx",
      "NaN",
      "Infinity",
      "[1]x",
      "{\"a\":1}x",
      "\"a\"\"b\"",
      "\xEF\xBB",
      "\xEF",
      "//x\n1",
      "[\"a\"\0]"s,
      "\0"s,
      "0\0"s,
      "{}\0x"s,
      "[1] \0 junk"s,
      " \0"s,
      "\"a\0\""s,
      "{\"a\":[1,{\"b\":}]}",
      "[[[[[[",
      "]]]]",
      "{\"\":\"\"}",
      // numbers: the forms of the grammar, and what it does not allow
      "1",
      "1.0",
      "-1.0e-0",
      "1e01",
      "-0e0",
      "1e400",
      "-1e400",
      "1e-400",
      "-1e-400",
      "1e+-1",
      "1ee1",
      "1.e1",
      "-.5",
      "00",
      "-00",
      "-01",
      "0x10",
      "1.5.3",
      "[1.]",
      "[-]",
      "-9223372036854775807",
      "18446744073709551614",
      "-18446744073709551615",
      "-18446744073709551616",
      // very long digit runs
      std::string(400, '9'),
      "-" + std::string(400, '9'),
      "0." + std::string(400, '0') + "1",
      "1" + std::string(400, '0') + "e-400",
      "1" + std::string(400, '0') + "e-90",
      "0." + std::string(400, '0') + "1e90",
      "9." + std::string(400, '9') + "e308",
      // strings: UTF-8 cut at the text's end, overlong, out of range, surrogates
      "\"\xE2\x82",
      "\"\xF0\x9F\x98",
      "\"\xC3\xA9",
      "\"\xE2\x82\"",
      "\"\xC1\xBF\"",
      "\"\xF0\x8F\xBF\xBF\"",
      "\"\xF5\x80\x80\x80\"",
      "\"\xF8\x88\x80\x80\x80\"",
      "\"\xED\xBF\xBF\"",
      "\"\xED\x9F\xBF\"",
      "\"\xEE\x80\x80\"",
      "\"\xEF\xBF\xBE\"",
      "\"\xBF\"",
      "{\"\xFF\":1}",
      "\"\x1f\"",
      "\"\n\"",
      // \u escapes: surrogates reversed, doubled, cut by the text's end
      R"("\ude00\ud83d")",
      R"("\ud83d\ud83d")",
      R"("\udbff\udfff")",
      R"("\uD83D\uDE00")",
      R"("\ud83d\n")",
      R"("\u")",
      R"("\U00e9")",
      "\"\\ud83d",
      "\"\\ud83d\\",
      "\"\\ud83d\\u",
      "\"\\ud83d\\ude0",
      "\"\\u00e9",
      "\"\\",
      "{\"\\u0000\":\"a\\u0000b\"}",
      // byte-order marks: alone, twice, late, inside
      "\xEF\xBB\xBF",
      "\xEF\xBB\xBF ",
      "\xEF\xBB\xBF\xEF\xBB\xBF"
      "1",
      " \xEF\xBB\xBF"
      "1",
      "\xEF\xBB"
      "1",
      "\xEF\xBB\xBF\0"s,
      "[1,\xEF\xBB\xBF"
      "2]",
      // white space the grammar does not allow
      "\v1",
      "1\f",
      "[1,\v2]",
      "\xC2\xA0"
      "1",
      "{\"a\":\xE3\x80\x80"
      "1}",
      "\t\r\n",
      // NUL bytes where a token is due, and inside one
      "[\0]"s,
      "[1\0"s,
      "{\"a\":1\0}"s,
      "\0{}"s,
      "{\"a\0\":1}"s,
      "tr\0ue"s,
      "1\0"s + "2",
      // structure, and what follows the value
      "[,1]",
      "[1,,2]",
      "{,}",
      "{\"a\":}",
      "{\"a\"::1}",
      "{\"a\":1 \"b\":2}",
      "1 2",
      "[]]",
      "{}}",
      "null null",
      "\"a\" x",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_EQ(reader_events(text), library_events(text));
  }
}

TEST(JsonEvents, AHandlerThatStops_StopsTheReading) {
  // The recorders stop at a key named "stop"; the reading then ends false.
  const std::string text = R"({"a":[1,2],"stop":3,"b":4})";
  const auto events = reader_events(text);
  EXPECT_EQ(events, library_events(text));
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "stopped");
  EXPECT_EQ(events.back(), "not read");
}

// Texts made by changing bytes of valid ones, the same texts every run:
// a deterministic taste of what the fuzz target explores without end.
TEST(JsonEvents, ChangedTextsReadAsTheLibraryReadsThem) {
  const std::string seeds[] = {
      R"({"version":"1-2","sequence":12,"files":[{"path":"a/b.bin","sha256":"00ff","size":5,"method":8}]})",
      R"([-12.5e-3,0,18446744073709551616,"\ud83d\ude00\u00e9\n",true,null,{"k":{"k":[]}}])",
      "\"S\xC3\xA3o \xF0\x9F\x98\x80\"",
  };
  const char bytes[] = "{}[]\",:\\/-+.0123456789eEtrufalsn \t\r\nu\x80\xC3\xBF\xED\xF0";
  std::mt19937 random(20270102);
  for (const std::string& seed : seeds) {
    for (int round = 0; round < 3000; ++round) {
      std::string text = seed;
      const int changes = 1 + static_cast<int>(random() % 3);
      for (int c = 0; c < changes && !text.empty(); ++c) {
        const std::size_t at = random() % text.size();
        const char byte = bytes[random() % (sizeof bytes - 1)];
        switch (random() % 3) {
          case 0:
            text[at] = byte;
            break;
          case 1:
            text.insert(text.begin() + static_cast<std::ptrdiff_t>(at), byte);
            break;
          default:
            text.erase(at, 1);
        }
      }
      ASSERT_EQ(reader_events(text), library_events(text)) << testing::PrintToString(text);
    }
  }
}

// Numbers at the midpoint between two doubles, written out exactly, and a
// hair above and below it, are read correctly rounded (a midpoint to the
// neighbour whose last bit is 0). The library is no measure of these: it
// reads numbers with the C runtime's strtod, and wine's misreads some of
// them (the midpoint of the two least doubles as the least normal double,
// some 10^15 times larger); glibc's and the reader's agree.
TEST(JsonEvents, ReadsNumbersAtMidpointsCorrectlyRounded) {
  const struct {
    const char* what;
    std::uint64_t mantissa;  // odd: the midpoint is mantissa * 2^exponent
    int exponent;
  } midpoints[] = {
      {"the largest double and infinity", (1ull << 54) - 1, 970},
      {"zero and the least double", 1, -1075},
      {"the least two doubles", 3, -1075},
      {"the largest subnormal and the least normal", (1ull << 53) - 1, -1075},
      {"1 and the next", (1ull << 53) + 1, -53},
  };
  for (const auto& m : midpoints) {
    SCOPED_TRACE(m.what);
    const std::uint64_t below = (m.mantissa - 1) / 2, above = below + 1;
    const double lower = std::ldexp(static_cast<double>(below), m.exponent + 1);
    const double upper = std::ldexp(static_cast<double>(above), m.exponent + 1);
    const std::vector<std::string> numbers = around(exact_decimal(m.mantissa, m.exponent));
    const double values[] = {below % 2 == 0 ? lower : upper, upper, lower};  // as around gives
    for (std::size_t at = 0; at < numbers.size(); ++at) {
      for (const bool negative : {false, true}) {
        const std::string text = (negative ? "-" : "") + numbers[at];
        SCOPED_TRACE(text.substr(0, 24));
        const auto events = reader_events(text);
        if (std::isinf(values[at])) {
          EXPECT_EQ(events, library_events(text));  // a number overflow, as the library's
          EXPECT_EQ(events.back(), "not read");
          continue;
        }
        const double value = negative ? -values[at] : values[at];
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        EXPECT_EQ(events,
                  (std::vector<std::string>{"float " + std::to_string(bits) + " " + text, "read"}));
      }
    }
  }
}

// Texts made from the grammar, JSON or near it (json_near_texts.hpp): the
// same texts every run, a few in three read to their end.
TEST(JsonEvents, GeneratedTextsReadAsTheLibraryReadsThem) {
  testbench::JsonNearTexts texts(20270611);
  int read = 0;
  for (int round = 0; round < 20000; ++round) {
    const std::string text = texts.next();
    const auto events = reader_events(text);
    ASSERT_EQ(events, library_events(text)) << testing::PrintToString(text);
    read += events.back() == "read";
  }
  // Both kinds of text came: those read and those refused.
  EXPECT_GT(read, 2000);
  EXPECT_LT(read, 18000);
}

// Nesting is bounded by the handlers (JSON_DEPTH_LIMIT), not by the reader,
// which keeps what is open on the heap: a text nested far deeper than any
// call stack could follow is read as the library reads it.
TEST(JsonEvents, ReadsAnyNesting_WithoutRecursion) {
  constexpr std::size_t DEPTH = 200000;
  std::string objects;
  for (std::size_t level = 0; level < DEPTH / 4; ++level) objects += "{\"a\":[";
  objects += "1";
  for (std::size_t level = 0; level < DEPTH / 4; ++level) objects += "]}";
  const std::string texts[] = {std::string(DEPTH, '[') + std::string(DEPTH, ']'),
                               std::string(DEPTH, '['), objects};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 8));
    const auto events = reader_events(text);
    EXPECT_EQ(events, library_events(text));
    EXPECT_GT(events.size(), DEPTH / 2);
  }
}

}  // namespace
}  // namespace pallion
