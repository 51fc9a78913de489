/*
 * Checks the lookup that turns the engine's Portuguese messages into the launcher's languages. The
 * Portuguese text is itself the key into a fixed table, and a text without a row comes back
 * unchanged, so a missing translation shows as Portuguese and not as a blank. One family of
 * messages with a changing HTTP status is matched by its beginning and keeps its tail. Since the
 * engine's wording is the key, changing a message there also means changing its row.
 */
#include "launcher/gui/message_translation.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/feed_head.hpp"
#include "engine/proxy_failure.hpp"

namespace pallion::launcher::gui {
namespace {

// Asking for Portuguese must give the key back unchanged, so each row is checked in that language
// as well as in the two translations.
TEST(EngineMessage, EveryRow_TranslatedInEachLanguage) {
  for (const EngineMessage& row : ENGINE_MESSAGES) {
    SCOPED_TRACE(std::string(row.pt_br));
    EXPECT_EQ(engine_message(row.pt_br, "pt-BR"), row.pt_br);
    EXPECT_EQ(engine_message(row.pt_br, "en"), row.en);
    EXPECT_EQ(engine_message(row.pt_br, "es"), row.es);
  }
}

TEST(EngineMessage, Table_HoldsDistinctRowsWithFixedTexts) {
  // A repeated key would collapse in the set and make it smaller than the table. Lookup goes by
  // this text, so with two equal keys one translation could not be reached.
  std::set<std::string_view> keys;
  for (const EngineMessage& row : ENGINE_MESSAGES) keys.insert(row.pt_br);
  EXPECT_EQ(keys.size(), ENGINE_MESSAGES.size());
  // A few rows byte for byte, including the ellipsis and the plain apostrophes.
  EXPECT_EQ(engine_message("Atualizando o launcher…", "en"), "Updating the launcher…");
  EXPECT_EQ(engine_message("Atualizando o launcher…", "es"), "Actualizando el launcher…");
  EXPECT_EQ(engine_message("Atualização do launcher inválida.", "en"), "Invalid launcher update.");
  EXPECT_EQ(engine_message("Atualização do launcher inválida.", "es"),
            "Actualización del launcher no válida.");
  EXPECT_EQ(engine_message("Baixe a versão mais recente do atualizador no site do jogo.", "en"),
            "Download the latest launcher from the game's website.");
  EXPECT_EQ(engine_message("O jogo ou outro atualizador já está aberto nesta pasta.", "es"),
            "El juego u otro actualizador ya está abierto en esta carpeta.");
  // An expired feed head is the engine's own text, not a generic failure.
  EXPECT_EQ(engine_message(HEAD_EXPIRED, "en"),
            "The update information has expired. Check your computer's date and time.");
  EXPECT_EQ(engine_message(HEAD_EXPIRED, "es"),
            "La información de actualización está vencida. Revisa la fecha y hora del equipo.");
  // The engine's proxy messages are rows of the table, byte for byte.
  EXPECT_EQ(engine_message(PROXY_CREDENTIALS, "en"),
            "The proxy refused access. Check the proxy's user name and password.");
  // A text without a row comes back as it is, so a different answer in both languages proves that
  // each message has its row. Rewording one of these constants without its row would fail here.
  for (const char* text : {PROXY_INVALID, PROXY_UNREACHABLE, PROXY_CREDENTIALS, PROXY_REFUSED}) {
    EXPECT_NE(engine_message(text, "en"), text);
    EXPECT_NE(engine_message(text, "es"), text);
  }
}

TEST(EngineMessage, TextsWithoutRow_StayPortuguese) {
  // Matching is exact, with no trimming, case folding or tolerance for a lost accent. The first
  // two are whole sentences for which the table has no row.
  const char* texts[] = {
      "Atualização cancelada. Os arquivos baixados serão reaproveitados.",
      "Não foi possível validar o certificado HTTPS do download.",
      "Atualizando o launcher… ",           // an added space
      "Atualização do launcher invalida.",  // a changed letter
      "atualizando o launcher…",
  };
  for (const char* text : texts) {
    for (const char* language : {"pt-BR", "en", "es"}) {
      SCOPED_TRACE(std::string(language) + ": " + text);
      EXPECT_EQ(engine_message(text, language), text);
    }
  }
}

// Empty text means there is no message, so it must not turn into a fallback sentence in any
// language.
TEST(EngineMessage, EmptyText_StaysEmpty) {
  for (const char* language : {"pt-BR", "en", "es"}) EXPECT_EQ(engine_message("", language), "");
}

TEST(EngineMessage, VersionQuery_TranslatedHeadKeepsStatus) {
  struct Case {
    const char* text;
    const char* language;
    const char* shown;
  };
  // The text is split at the first blank followed by a parenthesis. For HTTP 404 the tail " (HTTP
  // 404)." is joined to the translated sentence, which brings its own full stop, and that gives
  // "checked. (HTTP 404).". Words between the known beginning and the tail, such as "agora", are
  // dropped. Portuguese is returned whole.
  const Case cases[] = {
      {"Não foi possível consultar a versão (HTTP 404).", "en",
       "The version could not be checked. (HTTP 404)."},
      {"Não foi possível consultar a versão (HTTP 503).", "es",
       "No se pudo consultar la versión. (HTTP 503)."},
      {"Não foi possível consultar a versão (HTTP 503).", "pt-BR",
       "Não foi possível consultar a versão (HTTP 503)."},
      // The tail starts at the first " (", wherever it is.
      {"Não foi possível consultar a versão agora (HTTP 500) (x).", "en",
       "The version could not be checked. (HTTP 500) (x)."},
      // No parenthesis: nothing to keep, the text stays whole.
      {"Não foi possível consultar a versão.", "en", "Não foi possível consultar a versão."},
      // A parenthesis without a blank before it has no status part either.
      {"Não foi possível consultar a versão(HTTP 404).", "es",
       "Não foi possível consultar a versão(HTTP 404)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + ": " + c.text);
    EXPECT_EQ(engine_message(c.text, c.language), c.shown);
  }
}

}  // namespace
}  // namespace pallion::launcher::gui
