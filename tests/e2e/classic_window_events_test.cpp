#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "launcher/classic/classic_window.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/xvfb_display.hpp"

// The classic window's answer to each worker event, in this process: a real
// Tk window on Xvfb (which is why these tests live with the end-to-end ones,
// the one program that takes the test display), events pushed straight into
// its queue, and the widgets read back through Tcl.
namespace pallion::launcher::classic {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ClassicWindowEvents : public testing::Test {
 protected:
  ClassicWindowEvents() {
    // The built-in origin's port has no server in these tests: a run that
    // the window starts fails at once with a connection error.
    ClassicSetup setup{
        .worker = {.folder = dir.path(), .events = &events, .cancel = cancel},
        .relaunch_args = {"-fullscreen", "--repair"},
        .hand_over =
            [this](const fs::path& stage, const std::vector<std::string>& argv) {
              // Only records the call, so a test can look at what a relaunch would pass on.
              handed_over.emplace_back(stage, argv);
            },
        .icon = std::nullopt,
    };
    window = std::make_unique<ClassicWindow>(std::move(setup));
  }

  std::string message() { return window->tcl().get("::pallion_message"); }
  std::string detail() { return window->tcl().get("::pallion_detail"); }
  std::string bar(const char* option) { return window->tcl().call({".bar", "cget", option}); }
  // winfo manager answers "pack" for a packed widget and an empty string for one that is not
  // managed.
  bool failure_buttons_shown() {
    return window->tcl().call({"winfo", "manager", ".buttons.retry"}) == "pack" &&
           window->tcl().call({"winfo", "manager", ".buttons.verify"}) == "pack";
  }
  std::string window_state() { return window->tcl().call({"wm", "state", "."}); }
  void poll_with(std::initializer_list<WorkerEvent> list) {
    for (const auto& e : list) events.push(e);
    window->poll();
  }
  // Polls until the worker's run has posted its closing event.
  void poll_until_idle() {
    // Gives up after 300 waits of 50 ms, about 15 seconds, without reporting it; the caller has to
    // check what state the window is in.
    for (int i = 0; i < 300 && window->busy(); ++i) {
      std::this_thread::sleep_for(50ms);
      window->poll();
    }
  }

  const testbench::XvfbDisplay& display = testbench::XvfbDisplay::shared(PALLION_TEST_DISPLAY);
  TempFolder dir;
  WorkerQueue events;
  CancelFlagPtr cancel = std::make_shared<CancelFlag>();
  std::vector<std::pair<fs::path, std::vector<std::string>>> handed_over;
  // Declared last so that it is destroyed first, while the queue it was given a pointer to still
  // exists.
  std::unique_ptr<ClassicWindow> window;
};

TEST_F(ClassicWindowEvents, OpensWithItsFixedLookAndThePreparingMessage) {
  EXPECT_EQ(window->tcl().call({"wm", "title", "."}), "Orvandel Korvane");
  EXPECT_EQ(window->tcl().call({"wm", "resizable", "."}), "0 0");
  // Tk settles a window's size only while it handles events; before that, winfo does not give the
  // real one.
  window->tcl().drain_events();
  EXPECT_EQ(window->tcl().call({"winfo", "width", "."}), "580");
  EXPECT_EQ(window->tcl().call({"winfo", "height", "."}), "305");
  EXPECT_EQ(window->tcl().call({".", "cget", "-background"}), "#080b28");
  EXPECT_EQ(message(), "Preparando o jogo…");
  EXPECT_EQ(detail(), dir.path().string());
  EXPECT_EQ(bar("-mode"), "indeterminate");
  EXPECT_FALSE(failure_buttons_shown());
  EXPECT_EQ(window->tcl().call({"winfo", "manager", ".buttons.cancel"}), "pack");
  // A development run takes the icon from the source tree's packaging folder.
  EXPECT_EQ(window->tcl().call({"image", "width", "pallion_icon"}), "256");
}

TEST_F(ClassicWindowEvents, ProgressShowsItsMeasureAndAnUnmeasuredStepKeepsTheDetail) {
  poll_with({ProgressEvent{"Baixando o jogo…", 1, 8}});
  EXPECT_EQ(message(), "Baixando o jogo…");
  EXPECT_EQ(bar("-mode"), "determinate");
  EXPECT_EQ(std::stod(bar("-maximum")), 8);
  EXPECT_EQ(std::stod(bar("-value")), 1);
  // 1 of 8 is 12.5 percent, shown without its fraction.
  EXPECT_EQ(detail(), "12%  ·  " + dir.path().string());
  poll_with({ProgressEvent{"Aplicando…", 0, 0}});
  EXPECT_EQ(message(), "Aplicando…");
  EXPECT_EQ(bar("-mode"), "indeterminate");
  EXPECT_EQ(detail(), "12%  ·  " + dir.path().string());
}

TEST_F(ClassicWindowEvents, AGameRunHidesTheWindowAndAFailureBringsItBackWithTheButtons) {
  poll_with({LaunchingEvent{}});
  EXPECT_EQ(window_state(), "withdrawn");
  // The progress alone would put a percentage before the folder; the failure, taken in the same
  // poll, leaves the plain path.
  poll_with({ProgressEvent{"x", 1, 2}, ErrorEvent{"O jogo encerrou com erro."}});
  EXPECT_EQ(window_state(), "normal");
  EXPECT_EQ(message(), "O jogo encerrou com erro.");
  EXPECT_EQ(detail(), dir.path().string());
  EXPECT_TRUE(failure_buttons_shown());
  EXPECT_FALSE(window->busy());
  EXPECT_TRUE(window->tcl().alive());
}

TEST_F(ClassicWindowEvents, EveryOtherClosingEventEndsTheWindow) {
  struct Case {
    const char* name;
    WorkerEvent event;
  };
  const Case cases[] = {
      {"done", DoneEvent{Json::object()}},
      {"cancelled", CancelledEvent{"Atualização cancelada."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old window has to go before the new one is built; the assignment alone would build first
    // and destroy after.
    window.reset();
    window = std::make_unique<ClassicWindow>(
        ClassicSetup{.worker = {.folder = dir.path(), .events = &events, .cancel = cancel}});
    // The event after a closing one is never taken.
    poll_with({c.event, ProgressEvent{"later", 0, 0}});
    EXPECT_FALSE(window->tcl().alive());
    EXPECT_FALSE(window->busy());
    EXPECT_FALSE(events.empty());
    // Both cases share the queue, so the leftover event must not reach the next window.
    while (events.try_pop()) {
    }
  }
}

TEST_F(ClassicWindowEvents, ARelaunchHandsOverWithThePlayersArgumentsAndEnds) {
  poll_with({RelaunchEvent{"/stage/folder"}, ProgressEvent{"later", 0, 0}});
  ASSERT_EQ(handed_over.size(), 1u);
  EXPECT_EQ(handed_over[0].first, fs::path("/stage/folder"));
  EXPECT_EQ(handed_over[0].second, (std::vector<std::string>{"-fullscreen", "--repair"}));
  EXPECT_FALSE(window->tcl().alive());
}

TEST_F(ClassicWindowEvents, CancelDuringARunWaitsForItsEndAndIgnoresProgress) {
  // A run is under way, so close() sets the flag and the window waits for a closing event.
  window->close();
  EXPECT_TRUE(cancel->is_set());
  EXPECT_TRUE(window->closing());
  EXPECT_EQ(message(), "Cancelando com segurança…");
  poll_with({ProgressEvent{"Baixando o jogo…", 3, 4}});
  EXPECT_EQ(message(), "Cancelando com segurança…");
  EXPECT_EQ(bar("-mode"), "indeterminate");
  EXPECT_TRUE(window->tcl().alive());
  // A failure that ends a cancelled run ends the window too.
  poll_with({ErrorEvent{"Não foi possível conectar."}});
  EXPECT_FALSE(window->tcl().alive());
}

TEST_F(ClassicWindowEvents, TheButtonsAfterAFailureStartARunOrClose) {
  poll_with({ErrorEvent{"falhou"}});
  // Set by hand so that the check below shows the button clearing it.
  cancel->set();
  window->tcl().call({".buttons.verify", "invoke"});
  EXPECT_TRUE(window->busy());
  EXPECT_FALSE(cancel->is_set()) << "a new run starts with the flag cleared";
  EXPECT_FALSE(failure_buttons_shown());
  poll_until_idle();
  EXPECT_TRUE(failure_buttons_shown()) << "the run against no origin failed";
  // With no run under way, the cancel button closes the window at once, with no closing event to
  // wait for.
  window->tcl().call({".buttons.cancel", "invoke"});
  EXPECT_FALSE(window->tcl().alive());
}

// The failure buttons hide when a run starts, but a hidden Tk button keeps
// the keyboard focus, and the space bar invokes it a tenth of a second after
// the press: a player who reached "Tentar novamente" or "Verificar arquivos"
// with Tab and presses space twice invokes it twice. A second start there
// would wait on the running worker (the window frozen through the whole
// update and game) and then update and start the game once more. Each run
// asks the origin for the feed head once, which counts the runs.
TEST_F(ClassicWindowEvents, ASecondPressWhileARunGoesStartsNoSecondRun) {
  testbench::Origin origin{{.root = dir.path() / "served"}};
  for (const char* second : {".buttons.retry", ".buttons.verify"}) {
    SCOPED_TRACE(second);
    origin.clear_requests();
    window.reset();
    window = std::make_unique<ClassicWindow>(ClassicSetup{
        .worker = {.folder = dir.path(),
                   .events = &events,
                   .cancel = cancel,
                   .updater = {.origin = origin.url("/updates/"),
                               .feed = origin.url("/updates/launcher/latest.json"),
                               .ca_bundle = testbench::Certificates::shared().ca_pem}}});
    poll_with({ErrorEvent{"falhou"}});
    window->tcl().call({".buttons.retry", "invoke"});
    window->tcl().call({second, "invoke"});
    poll_until_idle();
    ASSERT_FALSE(window->busy());
    EXPECT_EQ(message(), "Não foi possível consultar a versão (HTTP 404).");
    // The window's end waits for any run still going.
    window.reset();
    while (events.try_pop()) {
    }
    int heads = 0;
    for (const testbench::RequestRecord& request : origin.requests())
      if (request.target == "/updates/launcher/latest.json") ++heads;
    EXPECT_EQ(heads, 1) << "two presses started " << heads << " runs";
  }
}

}  // namespace
}  // namespace pallion::launcher::classic
