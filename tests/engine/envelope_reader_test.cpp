// The envelope reader walks JSON text itself, so its idea of JSON is
// checked row by row against the JSON library's.
#include "engine/envelope_reader.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "engine/update_error.hpp"
#include "support/json_text.hpp"

namespace pallion {
namespace {

// Separates text that is not acceptable JSON from JSON that parses but is not an object with the
// two texts.
enum class Outcome { KEPT, NOT_JSON, WRONG_SHAPE };

// The defaults suit the rows whose envelope holds "p" and "s", so only rows with other texts spell
// them out. Rows that are refused ignore both.
struct Row {
  const char* name;
  std::string text;
  Outcome outcome;
  std::string payload = "p";
  std::string signature = "s";
};

// Turns the two expected exceptions into values, so one table can hold successes and failures. An
// exception of another type is not caught and fails the test.
template <typename Read>
Outcome outcome_of(Read read) {
  try {
    read();
    return Outcome::KEPT;
  } catch (const JsonTextError&) {
    return Outcome::NOT_JSON;
  } catch (const UpdateError&) {
    return Outcome::WRONG_SHAPE;
  }
}

// The payload text that the in-place reading gives, wherever it left it.
std::string payload_of(const std::string& bytes, const EnvelopeInPlace& read) {
  // Without a place, the reader has decoded the payload into its own string.
  if (!read.payload_place) return read.text.payload;
  // The payload must be in one place only: when it is left in the input, the copy has to be empty.
  // The offset counts from the first byte of the input, including a byte order mark.
  EXPECT_EQ(read.text.payload, "");
  return bytes.substr(read.payload_place->offset, read.payload_place->size);
}

TEST(EnvelopeReader, KeepsTheTwoTextsOfStrictJsonAndNothingElse) {
  const std::string two = R"("payload":"p","signature":"s")";
  const std::string deep = std::string(63, '[') + std::string(63, ']');
  const Row rows[] = {
      {"the two members", "{" + two + "}", Outcome::KEPT},
      {"white space everywhere", " \t\r\n{ \"payload\" : \"p\" ,\n\"signature\":\"s\" } \n",
       Outcome::KEPT},
      {"members of every kind beside them",
       R"({"n":-0.5e+10,"z":0,"t":true,"f":false,"u":null,"a":[1,[],{}],"o":{"payload":1},)" + two +
           "}",
       Outcome::KEPT},
      {"escapes in the kept texts and their names",
       R"({"p\u0061yload":"a\"\\\/\b\f\n\r\t\u00e9\ud83d\ude00","signature":"s"})", Outcome::KEPT,
       "a\"\\/\b\f\n\r\t\u00e9\U0001F600"},
      {"non-ASCII text kept as it is", "{\"payload\":\"\xc3\xa9\",\"signature\":\"s\"}",
       Outcome::KEPT, "\xc3\xa9"},
      {"the last of a repeated member", R"({"payload":"x",)" + two + "}", Outcome::KEPT},
      {"an extra member nested to the depth limit", R"({"x":)" + deep + "," + two + "}",
       Outcome::KEPT},
      {"nested one level too deep", R"({"x":[)" + deep + "]," + two + "}", Outcome::NOT_JSON},
      {"text after the object", "{" + two + "}x", Outcome::NOT_JSON},
      // The library reads a NUL byte where a token is due as the end of its
      // input, so nothing after one is looked at.
      {"a NUL byte and text after the object", "{" + two + "}" + std::string(1, '\0') + "x",
       Outcome::KEPT},
      {"white space, a NUL byte and more after the object",
       "{" + two + "} " + std::string(1, '\0') + " }x", Outcome::KEPT},
      {"a NUL byte inside the object", "{" + two + std::string(1, '\0') + "}", Outcome::NOT_JSON},
      {"a trailing comma", "{" + two + ",}", Outcome::NOT_JSON},
      {"a leading zero", R"({"n":01,)" + two + "}", Outcome::NOT_JSON},
      {"a bare minus", R"({"n":-,)" + two + "}", Outcome::NOT_JSON},
      {"a fraction without digits", R"({"n":1.,)" + two + "}", Outcome::NOT_JSON},
      {"an exponent without digits", R"({"n":1e+,)" + two + "}", Outcome::NOT_JSON},
      // The library refuses a number that a double cannot hold, and takes
      // one too small for it as zero.
      {"a number beyond a double's range", R"({"n":-1.5E+400,)" + two + "}", Outcome::NOT_JSON},
      {"an integer beyond a double's range", R"({"n":2)" + std::string(308, '0') + "," + two + "}",
       Outcome::NOT_JSON},
      {"an integer just within a double's range",
       R"({"n":1)" + std::string(308, '0') + "," + two + "}", Outcome::KEPT},
      {"a number too small for a double", R"({"n":[1e-999],)" + two + "}", Outcome::KEPT},
      {"a large exponent on a small number", R"({"n":0.00001e310,)" + two + "}", Outcome::KEPT},
      {"the largest double", R"({"n":1.7976931348623157e308,)" + two + "}", Outcome::KEPT},
      {"just beyond the largest double", R"({"n":-1.7976931348623159e308,)" + two + "}",
       Outcome::NOT_JSON},
      {"a small exponent on a long integer",
       R"({"n":1)" + std::string(400, '0') + "e-100," + two + "}", Outcome::KEPT},
      {"a misspelt literal", R"({"t":tru,)" + two + "}", Outcome::NOT_JSON},
      {"a control character in a string", "{\"x\":\"a\tb\"," + two + "}", Outcome::NOT_JSON},
      {"an unknown escape", R"({"x":"\x",)" + two + "}", Outcome::NOT_JSON},
      {"a short \\u escape", R"({"x":"\u12",)" + two + "}", Outcome::NOT_JSON},
      {"a lone high surrogate", R"({"x":"\ud83d",)" + two + "}", Outcome::NOT_JSON},
      {"a lone low surrogate", R"({"x":"\ude00",)" + two + "}", Outcome::NOT_JSON},
      {"bytes that are not UTF-8", "{\"x\":\"\xc3\"," + two + "}", Outcome::NOT_JSON},
      {"a string without its end", R"({"payload":"p","signature":"s)", Outcome::NOT_JSON},
      {"an unclosed object", "{" + two, Outcome::NOT_JSON},
      {"nothing", "", Outcome::NOT_JSON},
      {"an array", R"(["p","s"])", Outcome::WRONG_SHAPE},
      {"a text", R"("payload")", Outcome::WRONG_SHAPE},
      {"no signature", R"({"payload":"p"})", Outcome::WRONG_SHAPE},
      {"a payload that is no text", R"({"payload":{"a":"b"},"signature":"s"})",
       Outcome::WRONG_SHAPE},
      {"a signature that is null", R"({"payload":"p","signature":null})", Outcome::WRONG_SHAPE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EnvelopeText kept;
    EnvelopeInPlace in_place;
    const Outcome outcome = outcome_of([&] { kept = read_envelope(row.text); });
    EXPECT_EQ(outcome, row.outcome);
    EXPECT_EQ(outcome_of([&] { in_place = read_envelope_in_place(row.text); }), row.outcome);
    // Nesting aside, the library takes exactly what is JSON here.
    if (std::string(row.name) != "nested one level too deep") {
      EXPECT_EQ(nlohmann::json::accept(row.text), row.outcome != Outcome::NOT_JSON);
    }
    if (outcome == Outcome::KEPT) {
      EXPECT_EQ(kept.payload, row.payload);
      EXPECT_EQ(kept.signature, row.signature);
      EXPECT_EQ(payload_of(row.text, in_place), row.payload);
      EXPECT_EQ(in_place.text.signature, row.signature);
    }
  }
}

// Only a payload whose text is its value, in bytes that are UTF-8 as they
// came, is left where it stands; the last of repeated members counts.
TEST(EnvelopeReader, InPlace_LeavesOnlyAPayloadWithoutEscapesWhereItStands) {
  std::string utf16le;
  // The braces append two characters, the zero byte included. This makes correct UTF-16 only
  // because the text is pure ASCII.
  for (char c : std::string(R"({"payload":"cA==","signature":"s"})")) utf16le += {c, '\0'};
  // The field left says whether the payload should stay in the input. In the plain row it starts
  // at offset 12 with size 4; after the three-byte mark it starts at 15. In the rows with two
  // payloads the later one must undo the earlier: a copied text has to be cleared, and a recorded
  // place dropped.
  const struct {
    const char* name;
    std::string text;
    bool left;
    std::string payload;
  } rows[] = {
      {"plain", R"({"payload":"cA==","signature":"s"})", true, "cA=="},
      {"after a byte order mark",
       "\xEF\xBB\xBF"
       R"({"payload":"cA==","signature":"s"})",
       true, "cA=="},
      {"with an escaped slash", R"({"payload":"a\/b","signature":"s"})", false, "a/b"},
      {"plain after an escaped one", R"({"payload":"a\/b","payload":"cA==","signature":"s"})", true,
       "cA=="},
      {"escaped after a plain one", R"({"payload":"cA==","payload":"a\/b","signature":"s"})", false,
       "a/b"},
      {"in UTF-16", utf16le, false, "cA=="},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const EnvelopeInPlace read = read_envelope_in_place(row.text);
    EXPECT_EQ(read.payload_place.has_value(), row.left);
    // Checked for either outcome, so a wrong offset or size shows even when the choice to leave
    // the payload in place was right.
    EXPECT_EQ(payload_of(row.text, read), row.payload);
    EXPECT_EQ(read.text.signature, "s");
  }
}

// Neither text has a byte order mark, so the encoding must be worked out from where the zero bytes
// fall: after each character in little-endian UTF-16, three before it in big-endian UTF-32.
TEST(EnvelopeReader, ReadsUtf16AndUtf32Text) {
  std::string utf16le, utf32be;
  for (char c : std::string(R"({"payload":"p","signature":"s"})")) {
    utf16le += {c, '\0'};
    utf32be += {'\0', '\0', '\0', c};
  }
  // The texts must come out as plain one-byte strings, without the zero bytes of the input.
  for (const std::string& text : {utf16le, utf32be}) {
    EnvelopeText kept = read_envelope(text);
    EXPECT_EQ(kept.payload, "p");
    EXPECT_EQ(kept.signature, "s");
  }
}

}  // namespace
}  // namespace pallion
