#include "support/json_text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "support/json_near_texts.hpp"
#include "support/line_end.hpp"

namespace pallion {
namespace {

using namespace std::string_literals;

struct EncodedCase {
  const char* name;
  std::string bytes;
};

// {"a":"é"} in every encoding JSON text may come in.
TEST(JsonText, ReadsEveryUnicodeEncoding) {
  const EncodedCase cases[] = {
      {"utf-8", "{\"a\":\"\xC3\xA9\"}"s},
      {"utf-8 with mark", "\xEF\xBB\xBF{\"a\":\"\xC3\xA9\"}"s},
      {"utf-16le", "{\0\"\0a\0\"\0:\0\"\0\xE9\0\"\0}\0"s},
      {"utf-16be", "\0{\0\"\0a\0\"\0:\0\"\0\xE9\0\"\0}"s},
      {"utf-16le with mark", "\xFF\xFE{\0\"\0a\0\"\0:\0\"\0\xE9\0\"\0}\0"s},
      {"utf-16be with mark", "\xFE\xFF\0{\0\"\0a\0\"\0:\0\"\0\xE9\0\"\0}"s},
      {"utf-32le", "{\0\0\0\"\0\0\0a\0\0\0\"\0\0\0:\0\0\0\"\0\0\0\xE9\0\0\0\"\0\0\0}\0\0\0"s},
      {"utf-32be", "\0\0\0{\0\0\0\"\0\0\0a\0\0\0\"\0\0\0:\0\0\0\"\0\0\0\xE9\0\0\0\"\0\0\0}"s},
      {"utf-32le with mark",
       "\xFF\xFE\0\0{\0\0\0\"\0\0\0a\0\0\0\"\0\0\0:\0\0\0\"\0\0\0\xE9\0\0\0\"\0\0\0}\0\0\0"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json value = parse_json_text(c.bytes);
    EXPECT_EQ(value.at("a").get<std::string>(), "\xC3\xA9");
  }
}

TEST(JsonText, ReadsSurrogatePairsFromUtf16) {
  // "😀" as a UTF-16LE string: D83D DE00.
  Json value = parse_json_text("\"\0=\xD8\0\xDE\"\0"s);
  EXPECT_EQ(value.get<std::string>(), "\xF0\x9F\x98\x80");
}

TEST(JsonText, RefusesWhatIsNotJsonText) {
  const std::string bad[] = {
      ""s,
      "{"s,
      "{\"a\":1}x"s,
      "\"\xC3\""s /* cut UTF-8 */,
      "\"\0\xDC\0\0\"\0"s.substr(0, 7),
      "\"\0\x00\xDC\"\0"s /* lone low surrogate */,
      "[1,]"s,
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(testing::PrintToString(b));
    EXPECT_THROW(parse_json_text(b), JsonTextError);
  }
}

TEST(JsonText, NestsToTheDepthLimitAndNoFurther) {
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  EXPECT_EQ(compact_json(parse_json_text(nested(JSON_DEPTH_LIMIT))), nested(JSON_DEPTH_LIMIT));
  EXPECT_THROW(parse_json_text(nested(JSON_DEPTH_LIMIT + 1)), JsonTextError);
  std::string objects = "1";
  for (std::size_t depth = 0; depth <= JSON_DEPTH_LIMIT; ++depth)
    objects = "{\"a\":" + objects + "}";
  EXPECT_THROW(parse_json_text(objects), JsonTextError);
}

TEST(JsonText, KeepsKeyOrder) {
  Json value = parse_json_text(R"({"z":1,"a":2,"m":3})");
  EXPECT_EQ(compact_json(value), R"({"z":1,"a":2,"m":3})");
}

// An object with `count` keys "k0"... whose values are 0...
std::string object_of(int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i)
    text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
  return text;
}

// The tree is nlohmann's own, in small objects and in large ones that find
// their keys through an index: a key met again keeps its first place and
// takes the last value, whatever kind of value either is.
TEST(JsonText, BuildsTheSameTreeAsTheLibrary) {
  const std::string texts[] = {
      R"({"a":1,"b":[true,false,null,-3,18446744073709551615,1.5e3,"x\n\u00e9"],"a":{"c":{}}})",
      R"([[],{},[{"k":[1,{"k":2,"k":3}]}],"",0])",
      object_of(3) + R"(,"k1":"again"})",
      object_of(40) + R"(,"k5":{"now":"an object"},"k39":[1,2],"new":null,"k5":"last"})",
      object_of(40) + R"(,"inner":)" + object_of(20) + R"(,"k19":[],"k0":"inner last"},"k0":-1})",
      "[" + object_of(17) + R"(,"k16":"x"},)" + object_of(17) + "}]",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const std::string library = compact_json(Json::parse(text));
    EXPECT_EQ(compact_json(parse_json_text(text)), library);
    EXPECT_EQ(compact_json(parse_utf8_json(text)), library);
  }
}

// What a reading gave: the compact tree, or the kind of its failure.
template <typename Read>
std::string outcome(Read read) {
  try {
    return compact_json(read());
  } catch (const nlohmann::json::out_of_range&) {
    return "out of range";
  } catch (const nlohmann::json::parse_error&) {
    return "parse error";
  } catch (const JsonTextError&) {
    return "too deep";
  }
}

// The same, over texts made from the grammar (json_near_texts.hpp) and over
// objects of many members whose keys come again at any depth, on both sides
// of the size from which an object's keys are indexed.
TEST(JsonText, BuildsTheSameTreeAsTheLibrary_FromGeneratedTexts) {
  testbench::JsonNearTexts near(20270612);
  std::mt19937 random(20270613);
  const std::function<std::string(int)> object = [&](int depth) {
    std::string text = "{";
    const int members = static_cast<int>(random() % 30);
    for (int member = 0; member < members; ++member) {
      text += (member ? ",\"k" : "\"k") + std::to_string(random() % 25) + "\":";
      const auto kind = random() % 6;
      if (depth < 2 && kind == 0) {
        text += object(depth + 1);
      } else if (depth < 2 && kind == 1) {
        text += "[" + object(depth + 1) + ",1]";
      } else {
        text += std::to_string(random() % 100);
      }
    }
    return text + "}";
  };
  int read = 0;
  for (int round = 0; round < 6000; ++round) {
    const std::string text = round % 16 == 0 ? object(0) : near.next();
    const std::string library = outcome([&] { return Json::parse(text); });
    ASSERT_EQ(outcome([&] { return parse_utf8_json(text); }), library)
        << testing::PrintToString(text);
    read += library != "parse error" && library != "out of range";
  }
  // Both kinds of text came: those read and those refused.
  EXPECT_GT(read, 1000);
  EXPECT_LT(read, 5000);
}

// The engine's own records are read as UTF-8 only, failing as the library
// does, with the same bound on nesting.
TEST(JsonText, Utf8ReaderFailsAsTheLibraryDoes) {
  EXPECT_EQ(compact_json(parse_utf8_json("\xEF\xBB\xBF{\"a\":1}")), R"({"a":1})");
  for (const std::string& bad : {""s, "{\"a\":1}x"s, "\"\xC3\""s, "{\0\"\0a\0\"\0:\0\x31\0}\0"s}) {
    SCOPED_TRACE(testing::PrintToString(bad));
    EXPECT_THROW(parse_utf8_json(bad), nlohmann::json::parse_error);
  }
  EXPECT_THROW(parse_utf8_json("1e999"), nlohmann::json::out_of_range);
  EXPECT_THROW(parse_utf8_json(std::string(65, '[') + std::string(65, ']')), JsonTextError);
}

TEST(JsonText, CompactFormEscapesEverythingBeyondAscii) {
  Json value = Json::object();
  value["name"] = "S\xC3\xA3o \xF0\x9F\x98\x80";
  value["list"] = Json::array({1, true, nullptr, "x"});
  EXPECT_EQ(compact_json(value), R"({"name":"S\u00e3o \ud83d\ude00","list":[1,true,null,"x"]})");
}

TEST(JsonText, PeopleFormIndentsByTwoWithoutFinalLineEnd) {
  Json value = Json::object();
  value["passed"] = true;
  value["version"] = "1.0";
  value["files"] = Json::array({"a\xC3\xA9"});
  value["empty"] = Json::object();
  // Lines end as the platform's text files end them (CR LF on Windows).
  std::string expected =
      "{\n  \"passed\": true,\n  \"version\": \"1.0\",\n  \"files\": [\n    \"a\\u00e9\"\n  ],\n"
      "  \"empty\": {}\n}";
  for (auto at = expected.find('\n'); at != std::string::npos;
       at = expected.find('\n', at + TEXT_LINE_END.size())) {
    expected.replace(at, 1, TEXT_LINE_END);
  }
  EXPECT_EQ(people_json(value), expected);
}

}  // namespace
}  // namespace pallion
