// Starts that cannot go on, as a player meets them with the packaged
// launcher: one line on the error stream, exit code 1 and the failure
// record where the work folder allows one; never an abort, never a path of
// the machine that built the launcher.
#include <gtest/gtest.h>
#include <unistd.h>

#include "launcher_package.hpp"
#include "support/json_text.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

struct StartCase {
  const char* name;
  std::vector<std::string> args;
  std::string line;
  // Run as an ordinary user: folder permissions mean nothing to root.
  bool as_player = false;
  // The launcher's own folder may be entered but not listed.
  bool unlisted_launcher_folder = false;
  // The install folder's work folder exists, so the failure is recorded.
  bool recorded = false;
};

class StartFailures : public testing::Test {
 protected:
  ProcessResult start(const StartCase& c) {
    std::vector<std::string> command;
    if (c.as_player && geteuid() == 0)
      command = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    command.push_back((scene.package() / "Pallion.exe").string());
    command.insert(command.end(), c.args.begin(), c.args.end());
    // No display at all, whatever the test machine has, in a session as a
    // desktop has one (without a runtime folder the display library itself
    // prints a line of its own). A window that never ends is killed after
    // ten minutes, so a hang fails the test instead of stalling the suite.
    return run_process(command, {.environment = {"DISPLAY=:1999", "WAYLAND_DISPLAY=",
                                                 "XDG_RUNTIME_DIR=" + session.path().string()},
                                 .kill_after = std::chrono::minutes(10)});
  }

  LauncherScene scene;
  TempFolder session;
};

TEST_F(StartFailures, EachEndsWithOneLineAndExitCodeOne) {
  const fs::path file = scene.root() / "file";
  write_file_bytes(file, "x");
  const fs::path locked = scene.root() / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  const fs::path package = scene.package();
  const StartCase cases[] = {
      {"an empty install folder",
       {"--no-launch", "--install-dir="},
       "Pallion.exe: error: --install-dir names no folder"},
      {"a folder under a regular file",
       {"--no-launch", "--install-dir", (file / "game").string()},
       "Pallion.exe: error: cannot create the install folder " + (file / "game").string() +
           ": Not a directory"},
      {"a folder that cannot be written",
       {"--no-launch", "--install-dir", (locked / "game").string()},
       "Pallion.exe: error: cannot create the install folder " + (locked / "game").string() +
           ": Permission denied",
       true},
      {"a launcher folder that cannot be read",
       {"--no-launch"},
       "Pallion.exe: error: cannot look into the launcher's folder " + package.string() +
           ": Permission denied",
       true,
       true},
      {"the window without a display",
       {"--install-dir", scene.install().string()},
       "Pallion.exe: error: the window library cannot start: no display to show the window on",
       false,
       false,
       true},
      {"the classic window without a display",
       {"--classic-ui", "--install-dir", scene.install().string()},
       "Pallion.exe: error: the window cannot start: couldn't connect to display \":1999\"",
       false,
       false,
       true},
  };
  for (const StartCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::perms before = fs::status(package).permissions();
    if (c.unlisted_launcher_folder) {
      fs::permissions(package, fs::perms::owner_write | fs::perms::owner_exec |
                                   fs::perms::group_exec | fs::perms::others_exec);
    }
    if (c.recorded) fs::create_directories(scene.work());
    ProcessResult run = start(c);
    fs::permissions(package, before);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, c.line + "\n");
    EXPECT_EQ(run.err.find(PALLION_SOURCE_DIR), std::string::npos);
    if (c.recorded) {
      Json record = parse_json_text(read_file_text(scene.work() / "last-error.json"));
      EXPECT_EQ("Pallion.exe: error: " + record["message"].get<std::string>() + "\n", run.err);
      fs::remove(scene.work() / "last-error.json");
    }
  }
}

}  // namespace
}  // namespace pallion::testbench
