// A feed head past its signed expiry, as the window shows it: a failure in
// the player's language, never "up to date", and the installed game still
// one click away.
#include "engine/feed_head.hpp"
#include "engine/update_error.hpp"
#include "launcher/gui/panel_pixels.hpp"
#include "launcher_fixture.hpp"

namespace pallion::launcher::gui::testing {
namespace {

TEST_F(LauncherTest, AnExpiredHeadIsAFailureInEachLanguageAndTheGameStillPlays) {
  struct Case {
    const char* language;
    const char* title;
    const char* detail;
  } cases[] = {
      {"pt-BR", "Não foi possível atualizar", HEAD_EXPIRED},
      {"en", "The update could not finish",
       "The update information has expired. Check your computer's date and time."},
      {"es", "No se pudo actualizar",
       "La información de actualización está vencida. Revisa la fecha y hora del equipo."},
  };
  make_game();
  update_ = [](Updater&, bool, const std::optional<Json>&) -> Json {
    throw UpdateError(HEAD_EXPIRED);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    ScriptedGame game;
    Launcher& l = start({.popen = game.starter()});
    finish_run();
    l.language = c.language;
    ASSERT_EQ(l.state, "error");
    EXPECT_EQ(l.status_text().title, c.title);
    EXPECT_EQ(l.status_text().detail, c.detail);
    l.draw();
    ASSERT_TRUE(hit_box(*l.ui, "anyway")) << "the game can be started all the same";
    play_anyway(l, game);
    EXPECT_EQ(l.state, "error") << "the next run meets the same head";
    launcher_.reset();
  }
}

}  // namespace
}  // namespace pallion::launcher::gui::testing
