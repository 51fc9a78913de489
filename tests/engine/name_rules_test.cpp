/*
 * Checks which archive names relative() accepts for a layout and which message it gives for the
 * others. Tables pair a name with its expected outcome; expect_outcomes() runs them through
 * outcome(), which turns the call's result or its UpdateError into one string to compare. Four
 * rules are applied in a fixed order, and some names break two of them on purpose to show which is
 * reported. The last tests cover the default layout and the splitting into segments.
 */
#include "engine/name_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/update_error.hpp"

namespace pallion {
namespace {

constexpr const char* PASS = "";
constexpr const char* BAD_TEXT = "Nome de arquivo inválido na atualização.";
constexpr const char* BAD_PATH = "Caminho inválido na atualização.";
constexpr const char* RESERVED = "Nome reservado na atualização.";
constexpr const char* OUTSIDE = "Arquivo fora da instalação do jogo.";

// The name is a std::string so that a case can hold a NUL byte: "_internal/a\0b" is given its
// length, 10 + 3 = 13, because a plain literal would end at the NUL.
struct NameCase {
  std::string name;
  const char* expected;  // PASS, or the message of the first rule that fails
};

// Gives "" when the name passes, else the UpdateError's message.
std::string outcome(const std::string& name, const Layout& layout) {
  // Only UpdateError is turned into text; any other exception escapes and fails the test.
  try {
    const std::string result = relative(name, layout);
    EXPECT_EQ(result, name) << "an accepted name must come back unchanged";
    return PASS;
  } catch (const UpdateError& error) {
    return error.what();
  }
}

void expect_outcomes(const std::vector<NameCase>& cases, const Layout& layout) {
  for (const NameCase& c : cases) {
    SCOPED_TRACE("name: \"" + c.name + "\"");
    // One side is a std::string, so this compares the text and not the pointers.
    EXPECT_EQ(outcome(c.name, layout), c.expected);
  }
}

// The near misses mark the edges of the rules. A device name is the part before the first dot, so
// "aux.tar.gz" is reserved while "console.txt" and "con .txt", with its space, are not; COM and
// LPT take one digit, so "COM10" passes.
TEST(NameRules, Relative_DesktopTable) {
  // Letter case is ignored for device names but counts for the layout: "nUl.dat" is reserved,
  // while "Client.json" is not the listed "client.json". A folder's bare name is outside too,
  // since only names below it belong to the installation.
  expect_outcomes(
      {
          // Inside the installation.
          {"PLXClient.exe", PASS},
          {"client.json", PASS},
          {"LEIA-ME.txt", PASS},
          {"_internal/python311.dll", PASS},
          {"_internal/a/b/c.bin", PASS},
          {"duskwander/maps/map1.pak", PASS},
          {"_internal/console.txt", PASS},
          {"_internal/COM10", PASS},
          {"_internal/con .txt", PASS},
          {"_internal/a.b.c", PASS},
          {"_internal/.hidden", PASS},
          {"_internal/ação/ß.txt", PASS},
          {"_internal/\x7f", PASS},
          {"_internal/a*b?c<d>e|f\"g", PASS},
          {"_internal/日本語.txt", PASS},
          // Rule 1: forbidden characters, control characters, bytes that are not text.
          {"_internal\\x.dll", BAD_TEXT},
          {"c:x", BAD_TEXT},
          {"_internal/a:b", BAD_TEXT},
          {"_internal/a\tb", BAD_TEXT},
          {"_internal/a\nb", BAD_TEXT},
          {std::string("_internal/a\0b", 13), BAD_TEXT},
          {"_internal/\x1f", BAD_TEXT},
          {"_internal/\xff.bin", BAD_TEXT},
          {"_internal/\xc3", BAD_TEXT},
          {"../\\x", BAD_TEXT},  // rule 1 comes before rule 2
                                 // Rule 2: empty, dot and dot-dot segments; trailing space or dot.
          {"", BAD_PATH},
          {"/x", BAD_PATH},
          {"x/", BAD_PATH},
          {"_internal/", BAD_PATH},
          {"a//b", BAD_PATH},
          {"_internal//b", BAD_PATH},
          {"a/./b", BAD_PATH},
          {"_internal/./b", BAD_PATH},
          {"_internal/../PLXClient.exe", BAD_PATH},
          {"..", BAD_PATH},
          {".", BAD_PATH},
          {"dir./f", BAD_PATH},
          {"dir /f", BAD_PATH},
          {"_internal/file.", BAD_PATH},
          {"_internal/file ", BAD_PATH},
          {"_internal/../con",
           BAD_PATH},  // rule 2 comes before rule 3
                       // Rule 3: reserved device names as any segment, any letter case.
          {"_internal/con.txt", RESERVED},
          {"_internal/Con", RESERVED},
          {"_internal/aux.tar.gz", RESERVED},
          {"_internal/COM1", RESERVED},
          {"_internal/com0.x", RESERVED},
          {"_internal/lpt9.log", RESERVED},
          {"_internal/LPT0", RESERVED},
          {"_internal/prn", RESERVED},
          {"_internal/nUl.dat", RESERVED},
          {"_internal/nul/x", RESERVED},
          {"con/x", RESERVED},  // rule 3 comes before rule 4
                                // Rule 4: only the layout's files and names below its folders.
          {"_internal", OUTSIDE},
          {"duskwander", OUTSIDE},
          {"Client.json", OUTSIDE},
          {"plxclient.exe", OUTSIDE},
          {"_Internal/x", OUTSIDE},
          {"other/x.dll", OUTSIDE},
          {"Pallion.exe", OUTSIDE},
          {"client.json/x", OUTSIDE},
          {"preview/profile.json", OUTSIDE},
      },
      DESKTOP);
}

// The same rules with the other lists: "PLXClient.exe" passes on the desktop and is outside here,
// so the verdict follows the layout passed in.
TEST(NameRules, Relative_AndroidTable) {
  expect_outcomes(
      {
          {"connection.json", PASS},
          {"preview/profile.json", PASS},
          {"server/a/b", PASS},
          {"_internal/x", PASS},
          {"PLXClient.exe", OUTSIDE},
          {"duskwander/x", OUTSIDE},
          {"preview", OUTSIDE},
      },
      ANDROID);
}

TEST(NameRules, Relative_DefaultsToDesktop) {
  EXPECT_EQ(relative("PLXClient.exe"), "PLXClient.exe");
  // connection.json is listed by ANDROID alone, so its refusal shows which layout the default is.
  EXPECT_THROW(relative("connection.json"), UpdateError);
}

// The segments are string_views and own no text, so a caller must keep the name alive while using
// them.
TEST(NameRules, NameSegments_SplitsAtEverySlash) {
  EXPECT_EQ(name_segments("a"), (std::vector<std::string_view>{"a"}));
  EXPECT_EQ(name_segments("_internal/b/c.d"),
            (std::vector<std::string_view>{"_internal", "b", "c.d"}));
}

}  // namespace
}  // namespace pallion
