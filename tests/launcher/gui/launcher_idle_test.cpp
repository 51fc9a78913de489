// The window draws only while someone can see it: hidden (as while the game
// runs), minimised or covered, it draws nothing and sleeps until an event
// wakes it; every event another thread puts wakes it.
#include "launcher_fixture.hpp"

namespace pallion::launcher::gui::testing {
namespace {

// Every wake event waiting in the window library's queue.
int wakes_waiting(const Launcher& l) {
  SDL_PumpEvents();
  return SDL_PeepEvents(nullptr, 64, SDL_PEEKEVENT, l.wake->type(), l.wake->type());
}

TEST_F(LauncherTest, AnUnseenWindowDrawsNothingAndDrawsAgainWhenSeen) {
  bool covered = false;
  struct Case {
    const char* what;
    std::function<void()> hide;
    std::function<void()> show;
  } cases[] = {
      {"hidden", [&] { SDL_HideWindow(window_); }, [&] { SDL_ShowWindow(window_); }},
      {"covered", [&] { covered = true; }, [&] { covered = false; }},
  };
  Launcher& l = start({.covered = [&](SDL_Window*) { return covered; }});
  finish_run();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    l.step();
    const std::uint64_t drawn = l.frames;
    c.hide();
    now_ += 0.5;  // the cover is asked at most twice a second
    l.step();
    l.step();
    EXPECT_EQ(l.frames, drawn) << "nothing drawn";
    EXPECT_TRUE(l.unseen());
    c.show();
    now_ += 0.5;
    l.step();
    EXPECT_EQ(l.frames, drawn + 1) << "drawn again";
    EXPECT_FALSE(l.unseen());
  }
}

TEST_F(LauncherTest, TheCoverIsAskedAtMostTwiceASecond) {
  int asked = 0;
  Launcher& l = start({.covered = [&](SDL_Window*) {
    ++asked;
    return false;
  }});
  l.step();
  l.step();
  now_ += 0.25;
  l.step();
  EXPECT_EQ(asked, 1);
  now_ += 0.25;
  l.step();
  EXPECT_EQ(asked, 2);
}

TEST_F(LauncherTest, EventsOfOtherThreadsRingTheWindowOnceUntilHeard) {
  Gate gate;
  update_ = [&](Updater& u, bool, const std::optional<Json>&) {
    gate.wait(u);
    return sample_result();
  };
  Launcher& l = start();
  SDL_FlushEvent(l.wake->type());
  l.wake->heard();
  std::thread([&] {
    l.events->push(ProgressEvent{"Baixando", 1, 4});
    l.events->push(ProgressEvent{"Baixando", 2, 4});
  }).join();
  EXPECT_EQ(wakes_waiting(l), 1) << "one wake however many events";

  SDL_Event event;
  ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_GETEVENT, l.wake->type(), l.wake->type()), 1);
  l.handle(event);  // heard
  gate.open();
  finish_run();
  EXPECT_EQ(wakes_waiting(l), 1) << "the run's end rang again";
  EXPECT_EQ(l.state, "ready");
}

// The loop of a hidden window sleeps in the window library's wait; the
// run's last event wakes it, and it ends without having drawn a frame.
TEST_F(LauncherTest, AHiddenLoopFollowsTheRunWithoutDrawing) {
  Gate gate;
  update_ = [&](Updater& u, bool, const std::optional<Json>&) {
    gate.wait(u);
    return sample_result("1.5.0");
  };
  Launcher& l = start();
  SDL_HideWindow(window_);
  l.closing = true;  // the run's end ends the loop
  std::thread opener([&] { gate.open(); });
  EXPECT_EQ(l.run(), 0);
  opener.join();
  EXPECT_EQ(l.state, "ready");
  EXPECT_EQ(l.result["version"], "1.5.0");
  EXPECT_EQ(l.frames, 0u);
}

// The window is hidden while the game runs and shown again when it ends.
TEST_F(LauncherTest, TheGameRunningKeepsTheWindowFromDrawing) {
  make_game();
  ScriptedGame game;
  Launcher& l = start({.popen = game.starter()});
  finish_run();
  l.play();
  pump_until([&] { return !game.started().empty(); });
  pump_until([&] { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_HIDDEN) != 0; });
  const std::uint64_t drawn = l.frames;
  l.step();
  EXPECT_EQ(l.frames, drawn);
  game.end(0);
  pump_until([&] { return l.state == "checking" || l.state == "ready"; });
  l.step();
  EXPECT_EQ(l.frames, drawn + 1);
}

}  // namespace
}  // namespace pallion::launcher::gui::testing
