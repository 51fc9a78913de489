/*
 * Pins the title, detail, track fraction and colour that status_record derives from a StatusInput,
 * in English, Portuguese and Spanish. Each test builds an input, either directly or through
 * updating() with single fields changed, and compares the result whole through expect_record or
 * field by field. The inputs are plain values, so no window, engine or clock takes part and the
 * tests can run in any order. The expected texts are exact, down to the double space before a
 * percentage and the separators between detail parts.
 */
#include "launcher/gui/status_text.hpp"

#include <gtest/gtest.h>

#include "ui/palette.hpp"

namespace pallion::launcher::gui {
namespace {

// Engine text in Portuguese, so a case in another language fails if the label leaks into its
// detail.
const std::string LABEL = "Baixando arquivos";

// An update with the game present, total 0 and no phase: as it stands it has no fraction and no
// percentage, and tests set only what they examine.
StatusInput updating(std::string language = "en") {
  return {.state = "updating", .language = language, .progress = {LABEL, 0, 0}, .playable = true};
}

// Presence of the fraction is compared first, so a missing value is reported without being
// dereferenced. The tolerance allows for rounding in the division.
void expect_record(const StatusRecord& got, const StatusRecord& want) {
  EXPECT_EQ(got.title, want.title);
  EXPECT_EQ(got.detail, want.detail);
  EXPECT_EQ(got.fraction.has_value(), want.fraction.has_value());
  if (got.fraction && want.fraction) {
    EXPECT_NEAR(*got.fraction, *want.fraction, 1e-12);
  }
  EXPECT_EQ(got.colour, want.colour);
}

// The progress of 3 out of 10 must not become a fraction: while checking, the fraction stays empty
// whatever the counts say.
TEST(StatusText, CheckingShowsTheEngineLabelOnlyInPortuguese) {
  StatusInput in{.state = "checking", .language = "pt-BR", .progress = {LABEL, 3, 10}};
  expect_record(status_record(in), {"Verificando atualizações…", LABEL, std::nullopt, ui::INK});
  in.language = "es";
  expect_record(status_record(in), {"Buscando actualizaciones…", "", std::nullopt, ui::INK});
}

// With a phase the fraction is (phase's first number + done / total) / phase's second, so 1 of 2
// in phase {3, 10} gives 3.5 / 10 = 0.35. A phase of {0, 0} is ignored, and a total of 0 leaves no
// fraction even with a phase. Values above 1 pass through, since 12 of 10 reads 120%. Percentages
// round halves to even, and 23 of 40 must count as exactly 57.5 and give 58, although 0.575 * 100
// in doubles lies just under it.
TEST(StatusText, UpdatingFractionFollowsThePhase) {
  struct Case {
    std::int64_t done, total;
    std::optional<RowCount> phase;
    std::optional<double> fraction;
    std::string title;
  };
  const Case cases[] = {
      {42, 100, std::nullopt, 0.42, "Updating the game  42%"},
      {1, 2, RowCount{3, 10}, 0.35, "Updating the game  35%"},
      {1, 2, RowCount{0, 0}, 0.5, "Updating the game  50%"},
      {5, 0, RowCount{3, 10}, std::nullopt, "Updating the game"},
      {0, 0, std::nullopt, std::nullopt, "Updating the game"},
      {0, 7, std::nullopt, 0.0, "Updating the game  0%"},
      {12, 10, std::nullopt, 1.2, "Updating the game  120%"},
      {1, 8, std::nullopt, 0.125, "Updating the game  12%"},  // 12.5 to even
      {3, 8, std::nullopt, 0.375, "Updating the game  38%"},  // 37.5 to even
      // Exact halves whose double product falls just below the half.
      {23, 40, std::nullopt, 0.575, "Updating the game  58%"},
      {0, 5, RowCount{23, 40}, 0.575, "Updating the game  58%"},
      {1, 2, RowCount{57, 100}, 0.575, "Updating the game  58%"},
  };
  for (const Case& c : cases) {
    StatusInput in = updating();
    in.progress = {LABEL, c.done, c.total};
    in.phase = c.phase;
    const StatusRecord got = status_record(in);
    SCOPED_TRACE(c.title);
    EXPECT_EQ(got.title, c.title);
    // Stops the test here on a mismatch, because the dereference below needs both values to be
    // present.
    ASSERT_EQ(got.fraction.has_value(), c.fraction.has_value());
    if (c.fraction) {
      EXPECT_NEAR(*got.fraction, *c.fraction, 1e-12);
    }
    EXPECT_EQ(got.colour, ui::INK);
  }
}

TEST(StatusText, InstallingWhenTheGameIsAbsent) {
  StatusInput in = updating("pt-BR");
  // updating() marks the game as playable; clearing that alone switches the title from updating to
  // installing.
  in.playable = false;
  in.progress = {LABEL, 1, 4};
  EXPECT_EQ(status_record(in).title, "Instalando o jogo  25%");
}

// The downloaded part needs more than 0 bytes, and the speed must exceed 1024, so 1024 shows
// nothing and 1025 shows 1.0 KB/s. Time left also needs a total: 2048 * 127 bytes remaining at
// 2048 a second is 127 s, written 2m 07s. A total below the downloaded count gives 0s, not a
// negative time. With no part to show, Portuguese falls back to the engine label and the other
// languages to an empty detail.
TEST(StatusText, UpdatingDetailPartsNeedBytesAndAMeaningfulSpeed) {
  struct Case {
    std::string language;
    std::int64_t downloaded, total_bytes;
    double speed;
    std::string detail;
  };
  const Case cases[] = {
      {"en", 0, 0, 0, ""},
      {"pt-BR", 0, 0, 1024, LABEL},
      {"es", 0, 5000, 1024, ""},
      {"en", 1536, 0, 1024, "1.5 KB downloaded"},
      {"en", 1536, 0, 1025, "1.5 KB downloaded · 1.0 KB/s"},
      {"en", 0, 0, 1025, "1.0 KB/s"},
      {"en", 1048576, 1048576 + 2048 * 127, 2048, "1.0 MB downloaded · 2.0 KB/s · 2m 07s left"},
      {"pt-BR", 1048576, 1048576 + 2048 * 45, 2048, "1.0 MB baixados · 2.0 KB/s · restam 45s"},
      {"es", 10, 5, 4096, "10 B descargados · 4.0 KB/s · quedan 0s"},
  };
  for (const Case& c : cases) {
    StatusInput in = updating(c.language);
    in.downloaded = c.downloaded;
    in.total_bytes = c.total_bytes;
    in.speed = c.speed;
    EXPECT_EQ(status_record(in).detail, c.detail) << c.language << " " << c.speed;
  }
}

TEST(StatusText, RunningIsAFullGreenTrack) {
  expect_record(status_record({.state = "running", .language = "en"}),
                {"Game running", "", 1.0, ui::SUCCESS});
}

// An unknown message is shown unchanged, and only an empty one gives the generic advice.
TEST(StatusText, ErrorTranslatesTheEngineMessageOrFallsBackToGeneric) {
  struct Case {
    std::string language, message, detail;
  };
  const Case cases[] = {
      {"en", "", "Check your connection and try again."},
      {"en", "Atualização do launcher inválida.", "Invalid launcher update."},
      {"es", "Atualização do launcher inválida.", "Actualización del launcher no válida."},
      {"pt-BR", "Atualização do launcher inválida.", "Atualização do launcher inválida."},
      {"en", "Mensagem que ninguém traduziu.", "Mensagem que ninguém traduziu."},
  };
  for (const Case& c : cases) {
    const StatusRecord got =
        status_record({.state = "error", .language = c.language, .message = c.message});
    EXPECT_EQ(got.detail, c.detail) << c.message;
    // An empty optional does not equal 0.0, so this also demands that a fraction is present.
    EXPECT_EQ(got.fraction, 0.0);
    EXPECT_EQ(got.colour, ui::DANGER);
  }
  EXPECT_EQ(status_record({.state = "error", .language = "es"}).title, "No se pudo actualizar");
}

TEST(StatusText, ReadyShowsUpToDateWithTheVersionOrTheMessageInGold) {
  expect_record(status_record({.state = "ready", .language = "en"}),
                {"Ready to play", "Your game is up to date.", 1.0, ui::SUCCESS});
  expect_record(
      status_record({.state = "ready", .language = "pt-BR", .version = "1-1"}),
      {"Pronto para jogar", "Seu jogo está atualizado.  ·  Versão 1-1", 1.0, ui::SUCCESS});
  const std::string crashed = "The game closed with an error. Reports are in the game folder.";
  // The message replaces the whole detail, so the version given here must not appear, and only the
  // colour changes besides.
  expect_record(
      status_record({.state = "ready", .language = "en", .message = crashed, .version = "1-1"}),
      {"Ready to play", crashed, 1.0, ui::GOLD});
  // Any state the bar does not know reads as ready.
  EXPECT_EQ(status_record({.state = "idle", .language = "en"}).title, "Ready to play");
}

}  // namespace
}  // namespace pallion::launcher::gui
