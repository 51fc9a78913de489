/*
 * Checks the translation tables and the lookup t, which finds a key's text for a language and
 * fills its {name} placeholders from the fields given. The first test walks the tables directly,
 * because t hides a missing entry by falling back to English or to the key. The others go through
 * t or check the language codes.
 */
#include "launcher/gui/strings.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pallion::launcher::gui {
namespace {

// A new key has to be added here and to each language's table, and the count of 28 below raised
// with it.
const char* const KEYS[] = {
    "checking",   "updating",  "installing", "ready",    "play",    "retry",   "repair",
    "folder",     "cancel",    "running",    "news",     "server",  "online",  "offline",
    "unknown",    "installed", "latest",     "none",     "failed",  "anyway",  "crashed",
    "downloaded", "speed",     "eta",        "upToDate", "generic", "version", "launcher",
};

TEST(Strings, EveryLanguage_HasExactlyTheTwentyEightKeys) {
  ASSERT_EQ(STRINGS.size(), 3u);
  for (std::string_view language : LANGUAGES) {
    SCOPED_TRACE(std::string(language));
    const auto table = STRINGS.find(language);
    ASSERT_NE(table, STRINGS.end());
    // The names in KEYS are distinct, so this size together with the lookups below also rules out
    // an extra key in a table.
    EXPECT_EQ(table->second.size(), 28u);
    for (const char* key : KEYS) {
      SCOPED_TRACE(key);
      const auto text = table->second.find(key);
      // Stops before the next line would dereference the end iterator.
      ASSERT_NE(text, table->second.end());
      EXPECT_FALSE(text->second.empty());
    }
  }
}

TEST(Strings, Texts_ByteForByte) {
  struct Case {
    const char* language;
    const char* key;
    const char* text;
  };
  // The samples favour accented letters and the single-character ellipsis, which would differ if a
  // source file were read in the wrong encoding. The eta rows pass no fields, so their braces must
  // survive.
  const Case cases[] = {
      {"pt-BR", "checking", "Verificando atualizações…"},
      {"en", "checking", "Checking for updates…"},
      {"es", "checking", "Buscando actualizaciones…"},
      {"pt-BR", "running", "Jogo em execução"},
      {"es", "offline", "Sin conexión"},
      {"es", "online", "En línea"},
      {"pt-BR", "failed", "Não foi possível atualizar"},
      {"en", "anyway", "PLAY ANYWAY"},
      {"es", "crashed",
       "El juego se cerró con un error. Los informes están en la carpeta del juego."},
      {"pt-BR", "crashed", "O jogo encerrou com erro. Os relatórios ficam na pasta do jogo."},
      {"es", "generic", "Revisa tu conexión e inténtalo de nuevo."},
      {"pt-BR", "upToDate", "Seu jogo está atualizado."},
      {"es", "latest", "Más reciente"},
      {"en", "eta", "{eta} left"},
      {"pt-BR", "eta", "restam {eta}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.key);
    EXPECT_EQ(t(c.language, c.key), c.text);
  }
}

TEST(Strings, SharedTexts_SameInAllLanguages) {
  for (std::string_view language : LANGUAGES) {
    EXPECT_EQ(t(language, "none"), "\u2014");
    EXPECT_EQ(t(language, "launcher"), "Launcher {version}");
    EXPECT_EQ(t(language, "speed"), "{speed}/s");
  }
}

TEST(Strings, Lookup_FallsBackToEnglishThenToKey) {
  // An unknown or empty language uses the English table. A key that English lacks too comes back
  // as its own text, with or without fields.
  EXPECT_EQ(t("fr", "play"), "PLAY");
  EXPECT_EQ(t("", "ready"), "Ready to play");
  EXPECT_EQ(t("pt-BR", "no-such-key"), "no-such-key");
  EXPECT_EQ(t("es", "no-such-key", {{"x", "1"}}), "no-such-key");
}

TEST(Strings, Placeholders_FilledOnlyWhenFieldsGiven) {
  EXPECT_EQ(t("en", "downloaded", {{"mb", "3.5 MB"}}), "3.5 MB downloaded");
  EXPECT_EQ(t("pt-BR", "downloaded", {{"mb", "3.5 MB"}}), "3.5 MB baixados");
  EXPECT_EQ(t("es", "eta", {{"eta", "2m 07s"}}), "quedan 2m 07s");
  EXPECT_EQ(t("en", "version"), "Version {version}");
  EXPECT_EQ(t("es", "version", {{"version", "1.2.3"}}), "Versión 1.2.3");
  EXPECT_EQ(t("en", "launcher", {{"version", "0.3.0"}}), "Launcher 0.3.0");
  // A field that no placeholder names changes nothing; a placeholder without
  // a field is kept; a value is not scanned for placeholders again.
  EXPECT_EQ(t("en", "speed", {{"mb", "1"}}), "{speed}/s");
  // The inserted value looks like a placeholder itself; filling it again could go on without end.
  EXPECT_EQ(t("en", "speed", {{"speed", "{speed}"}}), "{speed}/s");
  // No table has this key, so the key itself becomes the template: {x} has no field and stays, {y}
  // becomes Y, and the unclosed brace is copied as it is.
  EXPECT_EQ(t("en", "a {x} b {y} {", {{"y", "Y"}}), "a {x} b Y {");
}

// Codes match exactly, including case, and a bare "pt" is not taken for "pt-BR". The default
// language is Portuguese, although lookups for unknown languages fall back to English.
TEST(Strings, KnownLanguage_OnlyTheThreeCodes) {
  EXPECT_TRUE(known_language("pt-BR"));
  EXPECT_TRUE(known_language("en"));
  EXPECT_TRUE(known_language("es"));
  EXPECT_FALSE(known_language("pt"));
  EXPECT_FALSE(known_language("EN"));
  EXPECT_FALSE(known_language(""));
  EXPECT_EQ(DEFAULT_LANGUAGE, "pt-BR");
}

}  // namespace
}  // namespace pallion::launcher::gui
