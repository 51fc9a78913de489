// The update worker's runs as the window sees them: states, records written
// beside the installation, the launcher check, cancel and close.
#include <fstream>
#include <sstream>

#include "engine/install_lock.hpp"
#include "engine/update_error.hpp"
#include "launcher_fixture.hpp"

namespace pallion::launcher::gui::testing {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as written, so comparisons also cover line ends. A file that cannot
// be opened gives an empty string, which fails the caller's comparison instead of throwing here.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(LauncherTest, UpToDateRun_StaysCheckingUntilReady) {
  Gate gate;
  // Unlike the transferring run below, this script never sets total_bytes, so a measured report of
  // 3 out of 10 must not move the state to "updating".
  update_ = [&](Updater& u, bool, const std::optional<Json>&) {
    u.progress("Verificando arquivos", 3, 10);  // measured, but nothing to transfer
    gate.wait(u);
    return sample_result();
  };
  Launcher& l = start();
  EXPECT_EQ(l.state, "checking");
  // Waiting for the total shows that the report has been taken in. Without it, the next check
  // could pass merely because the event was still queued.
  pump_until([&] { return l.progress.total == 10; });
  EXPECT_EQ(l.state, "checking");
  EXPECT_EQ(l.progress.label, "Verificando arquivos");
  gate.open();
  finish_run();
  EXPECT_EQ(l.state, "ready");
  EXPECT_EQ(l.result["version"], "1.4.0");
}

TEST_F(LauncherTest, TransferringRun_PassesThroughUpdatingAndWritesLastResult) {
  Gate gate;
  update_ = [&](Updater& u, bool, const std::optional<Json>&) {
    u.total_bytes = 4096;
    // The first report carries no measure (0 of 0), the second does. The gate then holds the run
    // at 1024 of 4096, so the test can read that exact value before the last report replaces it.
    u.progress("Baixando", 0, 0);
    u.progress("Baixando", 1024, 4096);
    gate.wait(u);
    u.progress("Baixando", 4096, 4096);
    return sample_result("1.5.0", 4096);
  };
  Launcher& l = start();
  pump_until([&] { return l.state == "updating"; });
  EXPECT_EQ(l.progress.done, 1024);
  gate.open();
  finish_run();
  EXPECT_EQ(l.state, "ready");
  // The folder goes through Json's own dump so that backslashes or quotes in the path are escaped.
  // The expected text is then laid out by people_json, so the file's formatting is compared as
  // well as its values.
  EXPECT_EQ(read_text(folder_ / ".kvx-update" / "last-result.json"),
            people_json(Json::parse(R"({"version":"1.5.0","changed":2,"downloaded":4096,)"
                                    R"("passed":true,"installDirectory":)" +
                                    Json(folder_.string()).dump() + "}")));
}

// The serial phase names its next row before that row reports anything:
// until it does, the bar stands where the last row ended, never a whole row
// ahead of it, so that it never goes back when the row's first bytes come.
TEST_F(LauncherTest, SerialPhase_NextRowBeforeItsFirstReportKeepsTheBarWhereItWas) {
  // Each gate holds the worker at one point: after row one is complete, after row two is named but
  // silent, and after row two's first report.
  Gate next_row;
  Gate first_bytes;
  Gate last_bytes;
  update_ = [&](Updater& u, bool, const std::optional<Json>&) {
    u.total_bytes = 20;
    // With two rows the bar is (rows before + done/total) / 2. Row one at 10 of 10 gives (0 + 1) /
    // 2 = 0.5, and row two at 1 of 10 gives (1 + 0.1) / 2 = 0.55. Counting row one's old 10 of 10
    // towards row two would give 1.0.
    u.phase.store(std::make_shared<const RowCount>(0, 2));
    u.progress("Atualizando arquivos (1/2)\u2026", 10, 10);
    next_row.wait(u);
    u.phase.store(std::make_shared<const RowCount>(1, 2));
    first_bytes.wait(u);
    u.progress("Atualizando arquivos (2/2)\u2026", 1, 10);
    last_bytes.wait(u);
    return sample_result("1.5.0", 20);
  };
  make_game();
  Launcher& l = start();
  pump_until([&] { return l.state == "updating" && l.progress.done == 10; });
  const std::optional<double> row_done = l.status_text().fraction;
  ASSERT_EQ(row_done, 0.5);
  next_row.open();
  // The phase is read from the updater itself because naming a row sends no progress report to
  // wait for; l.progress still holds row one's numbers here.
  pump_until([&] {
    const auto phase = l.updater.load()->phase.load();
    return phase && phase->first == 1;
  });
  const StatusRecord waiting = l.status_text();
  EXPECT_EQ(waiting.fraction, 0.5);
  EXPECT_EQ(waiting.title, "Atualizando o jogo  50%");
  first_bytes.open();
  pump_until([&] { return l.progress.done == 1; });
  // The fraction is optional and is dereferenced on the next line, so an empty one has to stop the
  // test first.
  ASSERT_TRUE(l.status_text().fraction);
  EXPECT_DOUBLE_EQ(*l.status_text().fraction, 0.55);
  last_bytes.open();
  finish_run();
}

TEST_F(LauncherTest, ProgressWithoutMeasure_NeverLeavesChecking) {
  update_ = [&](Updater& u, bool, const std::optional<Json>&) {
    u.total_bytes = 100;
    u.progress("Preparando", 0, 0);
    return sample_result();
  };
  Launcher& l = start();
  std::vector<std::string> seen;
  // The predicate also samples the state at each poll, so a brief "updating" between events is
  // noticed. The worker is asked about before the queue: once it has ended it can add nothing, so
  // an empty queue is then final.
  pump_until([&] {
    seen.push_back(l.state);
    return !l.worker_alive() && l.events->empty();
  });
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "updating"), 0);
  EXPECT_EQ(l.state, "ready");
}

// An UpdateError carries text meant for the player and leaves no record. Any other exception shows
// an empty message and is written to last-error.json instead.
TEST_F(LauncherTest, FailedRuns_ShowTheEngineTextOrRecordTheFault) {
  struct Case {
    const char* name;
    std::function<void()> fail;
    std::string message;
    bool recorded;
  };
  std::vector<Case> cases = {
      {"engine failure", [] { throw UpdateError("Espaço em disco insuficiente."); },
       "Espaço em disco insuficiente.", false},
      {"unnamed fault", [] { throw std::out_of_range("key 'files' not found"); }, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without the folder, so a record found afterwards can only come from its own
    // run.
    fs::remove_all(folder_ / ".kvx-update");
    update_ = [&](Updater&, bool, const std::optional<Json>&) -> Json {
      c.fail();
      return {};
    };
    Launcher& l = start();
    finish_run();
    EXPECT_EQ(l.state, "error");
    EXPECT_EQ(l.message, c.message);
    fs::path record = folder_ / ".kvx-update" / "last-error.json";
    ASSERT_EQ(fs::exists(record), c.recorded);
    if (c.recorded) {
      Json error = Json::parse(read_text(record));
      // Comparing the dump pins the order of the keys as well as their values.
      EXPECT_EQ(error.dump(), R"({"type":"out_of_range","message":"key 'files' not found"})");
    }
    launcher_.reset();
  }
}

TEST_F(LauncherTest, HeldInstallLock_IsAnErrorWithTheLockText) {
  fs::create_directories(folder_ / ".kvx-update");
  // The lock is held until the test's scope ends, so it covers the whole run.
  InstallLock other(folder_ / ".kvx-update" / "running.lock");
  Launcher& l = start();
  finish_run();
  EXPECT_EQ(l.state, "error");
  EXPECT_EQ(l.message, InstallLock::HELD_MESSAGE);
}

TEST_F(LauncherTest, Cancel_EndsInReadyWithGameElseError) {
  for (bool game : {true, false}) {
    SCOPED_TRACE(game ? "game present" : "game absent");
    fs::remove(folder_ / "PLXClient.exe");
    if (game) make_game();
    // This gate is never opened, so only the cancel request can end the run.
    Gate never;
    update_ = [&](Updater& u, bool, const std::optional<Json>&) {
      never.wait(u);
      return sample_result();
    };
    Launcher& l = start();
    l.action("cancel");
    EXPECT_TRUE(l.cancel->is_set());
    finish_run();
    EXPECT_EQ(l.state, game ? "ready" : "error");
    // A cancel leaves no failure text, even when the missing game makes the state "error".
    EXPECT_EQ(l.message, "");
    EXPECT_TRUE(l.running);
    // The script refers to this turn's gate, so the launcher must be gone before the gate is.
    launcher_.reset();
  }
}

TEST_F(LauncherTest, NextRun_StartsWithTheCancelFlagCleared) {
  make_game();
  Gate never;
  std::atomic<int> runs = 0;
  update_ = [&](Updater& u, bool, const std::optional<Json>&) {
    // Only the first run sees 0 and waits; the second goes straight to check_cancel, which would
    // end it if the flag were still set.
    if (runs++ == 0) never.wait(u);
    u.check_cancel();
    return sample_result();
  };
  Launcher& l = start();
  l.action("cancel");
  finish_run();
  l.action("retry");
  EXPECT_FALSE(l.cancel->is_set());
  finish_run();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(l.state, "ready");
  // With the game present a cancelled run ends in "ready" too, so it is the version that proves
  // the second run completed.
  EXPECT_EQ(l.result["version"], "1.4.0");
}

TEST_F(LauncherTest, EscapeWhileUpdating_CancelsAndEndsAfterTheWorkersLastEvent) {
  Gate never;
  std::atomic<bool> reached = false;
  update_ = [&](Updater& u, bool, const std::optional<Json>&) {
    u.total_bytes = 10;
    u.progress("Baixando", 1, 10);
    reached = true;
    never.wait(u);
    return sample_result();
  };
  Launcher& l = start({.argv = {}});
  pump_until([&] { return l.state == "updating"; });
  press(SDLK_ESCAPE);
  EXPECT_TRUE(l.closing);
  EXPECT_TRUE(l.cancel->is_set());
  EXPECT_TRUE(l.running) << "the window stays until the worker ends";
  EXPECT_EQ(l.state, "updating");
  l.language = "es";
  // The loop returns only once the cancelled worker has ended, and by then the language set just
  // above is in launcher.json.
  EXPECT_EQ(l.run(), 0);
  EXPECT_FALSE(l.worker_alive());
  EXPECT_EQ(read_text(appdata_ / "OrvandelKorvane" / "launcher.json"), R"({"language": "es"})");
}

// With no worker to wait for, closing clears running directly; closing stays false because it
// marks a window that is waiting for its run to end.
TEST_F(LauncherTest, CloseWithoutRun_EndsAtOnce) {
  Launcher& l = start();
  finish_run();
  l.action("close");
  EXPECT_FALSE(l.running);
  EXPECT_FALSE(l.closing);
}

TEST_F(LauncherTest, LauncherCheck_HandsItsHeadToTheGameUpdateOrRelaunches) {
  Json head = {{"sequence", 7}};
  std::vector<std::optional<Json>> heads;
  update_ = [&](Updater&, bool, const std::optional<Json>& h) {
    heads.push_back(h);
    return sample_result();
  };
  std::atomic<int> checks = 0;
  std::vector<std::pair<fs::path, std::vector<std::string>>> handed;
  // stage is copied into the check because it is a parameter of this lambda and is gone by the
  // time the worker calls the check. The other captures are locals of the test and outlive every
  // launcher.
  auto options = [&](bool stage, bool skip) {
    return LauncherOptions{
        .argv = {"--repair", "extra"},
        .skip_launcher_update = skip,
        .launcher_root = [&]() -> std::optional<fs::path> { return temp_.path() / "launcher"; },
        .launcher_check =
            [&, stage](Updater&, const fs::path& root) {
              ++checks;
              EXPECT_EQ(root, temp_.path() / "launcher");
              return LauncherCheck{.head = head,
                                   .stage = stage ? std::optional(root / "stage") : std::nullopt};
            },
        .hand_over = [&](const fs::path& s,
                         const std::vector<std::string>& a) { handed.emplace_back(s, a); },
    };
  };

  Launcher& plain = start(options(false, false));
  finish_run();
  ASSERT_EQ(heads.size(), 1u);
  EXPECT_EQ(heads[0], head) << "the head is fetched once per run";
  EXPECT_EQ(plain.state, "ready");
  launcher_.reset();

  Launcher& skipped = start(options(false, true));
  finish_run();
  // The count stays at 1 from the first launcher, so the skipped one never ran its check.
  EXPECT_EQ(checks, 1);
  ASSERT_EQ(heads.size(), 2u);
  EXPECT_EQ(heads[1], std::nullopt) << "the update fetches the feed itself";
  EXPECT_EQ(skipped.launcher_root, std::nullopt);
  launcher_.reset();

  Launcher& relaunched = start(options(true, false));
  finish_run();
  EXPECT_EQ(heads.size(), 2u) << "no game update after a staged launcher";
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].first, temp_.path() / "launcher" / "stage");
  EXPECT_EQ(handed[0].second, (std::vector<std::string>{"--repair", "extra"}));
  EXPECT_FALSE(relaunched.running);
  // The run ends in the handover rather than in a result, so the state never leaves "checking".
  EXPECT_EQ(relaunched.state, "checking");
}

// The option is used up by the first run: a retry after it is an ordinary run, and only the
// explicit repair action asks for repair again.
TEST_F(LauncherTest, RepairOption_ReachesTheFirstRunOnly) {
  std::vector<bool> repairs;
  update_ = [&](Updater&, bool repair, const std::optional<Json>&) {
    repairs.push_back(repair);
    return sample_result();
  };
  Launcher& l = start({.repair = true});
  finish_run();
  l.action("retry");
  finish_run();
  l.action("repair");
  finish_run();
  EXPECT_EQ(repairs, (std::vector<bool>{true, false, true}));
}

TEST_F(LauncherTest, RunActions_AreRefusedWhileAWorkerRuns) {
  Gate gate;
  std::atomic<int> runs = 0;
  update_ = [&](Updater& u, bool, const std::optional<Json>&) {
    ++runs;
    gate.wait(u);
    return sample_result();
  };
  Launcher& l = start();
  for (const char* key : {"retry", "repair", "play", "anyway"}) l.action(key);
  press(SDLK_RETURN);
  gate.open();
  finish_run();
  // Counted after the held run has ended, so this also shows that the refused actions were not
  // kept for later.
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(l.state, "ready");
}

TEST_F(LauncherTest, LateProgress_IsIgnoredOutsideARun) {
  Launcher& l = start();
  finish_run();
  l.events->push(ProgressEvent{"Baixando", 5, 10});
  l.poll();
  EXPECT_EQ(l.state, "ready");
  EXPECT_EQ(l.progress.total, 0);
}

TEST_F(LauncherTest, ReadyWithoutHead_KeepsThePreviousHead) {
  Launcher& l = start();
  finish_run();
  // The state is set back by hand to stand for a run in progress, so the events can be fed without
  // a worker.
  l.state = "checking";
  l.events->push(ReadyEvent{.result = sample_result("2.0.0"), .head = Json{{"sequence", 3}}});
  l.poll();
  l.state = "checking";
  l.events->push(ReadyEvent{.result = sample_result("2.0.1"), .head = std::nullopt});
  l.poll();
  ASSERT_TRUE(l.head);
  EXPECT_EQ((*l.head)["sequence"], 3);
  EXPECT_EQ(l.result["version"], "2.0.1");
}

// One launcher serves all the cases while the file changes under it, so a cached value would fail.
// Missing or malformed content gives an empty object, not an exception.
TEST_F(LauncherTest, Installed_FollowsTheStateFileAtEveryCall) {
  Launcher& l = start();
  finish_run();
  fs::path state = folder_ / ".kvx-update" / "installed.json";
  struct Case {
    const char* name;
    std::optional<std::string> content;
    Json expected;
  };
  std::vector<Case> cases = {
      {"missing", std::nullopt, Json::object()},
      {"not JSON", "{\"version\":", Json::object()},
      {"not an object", "[1, 2]", Json::object()},
      {"state", R"({"version":"1.4.0","files":{}})",
       Json{{"version", "1.4.0"}, {"files", Json::object()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(state);
    // The temporary stream closes at the end of this statement, so the content is on disk before
    // installed() reads it.
    if (c.content) std::ofstream(state) << *c.content;
    EXPECT_EQ(l.installed(), c.expected);
  }
  // The last case left a valid state file behind, so a recorded version alone does not make the
  // game playable; the executable has to be there.
  EXPECT_FALSE(l.playable());
  fs::create_directory(folder_ / "PLXClient.exe");
  EXPECT_FALSE(l.playable()) << "a folder of that name is no game";
  fs::remove(folder_ / "PLXClient.exe");
  make_game();
  EXPECT_TRUE(l.playable());
}

}  // namespace
}  // namespace pallion::launcher::gui::testing
