// The reader must report every text exactly as the library's strict parser
// does: the same events with the same values, and a failure for the same
// texts.
#include "support/json_events.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/json_events_record.hpp"

namespace pallion {
namespace {

using namespace std::string_literals;
using testbench::library_events;
using testbench::reader_events;

TEST(JsonEvents, ReportsWhatTheLibraryReports) {
  const std::string texts[] = {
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

}  // namespace
}  // namespace pallion
