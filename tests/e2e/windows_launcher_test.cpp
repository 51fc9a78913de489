// The Windows launcher as players get it, driven from here under wine against
// nginx over TLS: the package of the build named by PALLION_WINDOWS_BUILD
// (./run test-windows names build/windows). Without one these tests skip.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <thread>

#include "engine/apply_blockers.hpp"
#include "engine/launcher_digest.hpp"
#include "launcher_package.hpp"
#include "pe_image.hpp"
#include "support/digest.hpp"
#include "support/json_text.hpp"
#include "support/origin.hpp"
#include "support/tinyproxy.hpp"
#include "ui/palette.hpp"
#include "window_session.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Waits for a condition that the launcher's progress makes true.
template <typename Condition>
bool wait_until(Condition condition, double seconds) {
  // The count adds up the pauses, not the clock: time spent inside the condition comes on top, so
  // a slow one, such as a screenshot, stretches the wait beyond the given seconds.
  for (double waited = 0; waited < seconds; waited += 0.1) {
    if (condition()) return true;
    pause(0.1);
  }
  // One more look after the last pause, so that a condition that came true during it still counts.
  // With zero seconds this is the single check.
  return condition();
}

// Maps the path of a regular file, relative to the folder and with forward slashes, to the digest
// of its content. Two maps are equal when both trees hold the same files with the same bytes;
// empty folders and file times play no part.
std::map<std::string, std::string> files_of(const fs::path& folder, bool skip_work = true) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::string name = fs::relative(e.path(), folder).generic_string();
    // rfind with position 0 is a starts-with test, so just names at the top of the folder match.
    // The work folder lies inside the install folder and has no counterpart in the sample game, so
    // comparing it would make them differ.
    if (!e.is_regular_file() || (skip_work && name.rfind(".kvx-update", 0) == 0)) continue;
    files[name] = digest(e.path());
  }
  return files;
}

class WindowsLauncher : public testing::Test {
 protected:
  // GTEST_SKIP returns from here and keeps the test body from running, so the tests may
  // dereference build and scene without asking. The scene comes second because it is made from the
  // build.
  void SetUp() override {
    build = LauncherBuild::windows_build();
    if (!build) GTEST_SKIP() << "no Windows build named; ./run test-windows names one";
    scene.emplace(*build);
    scene->make_sample_game();
  }

  // Paths handed to the Windows program go through here; the tests' own file access keeps the
  // plain fs::path.
  std::string path(const fs::path& p) const { return build->path_text(p); }

  ProcessResult run(const std::vector<std::string>& args, const ProcessOptions& options = {}) {
    return scene->launcher(args, options);
  }

  // Runs a whole update to its end without starting the game. A bad exit code is an EXPECT, so the
  // test goes on and its later checks still report; the error record is read just when that check
  // fails.
  ProcessResult update(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--no-launch", "--install-dir", path(scene->install())};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult result = run(args);
    EXPECT_EQ(result.exit_code, 0) << result.err << last_error();
    return result;
  }

  std::string last_error() const { return read_file_text(scene->work() / "last-error.json"); }
  Json last_result() const {
    return parse_json_text(read_file_text(scene->work() / "last-result.json"));
  }

  // Both maps must match in full: a file left over from an older release fails this as surely as a
  // missing or changed one.
  void expect_game_installed() const {
    EXPECT_EQ(files_of(scene->install()), files_of(scene->game()));
  }

  // Returns while the launcher is still running, unlike run(). The caller has to wait for it, or
  // stop it first, and finds what it printed in the output file.
  platform::ChildProcess start(const std::vector<std::string>& args, const fs::path& output) {
    return platform::ChildProcess::start({.program = scene->launcher_program(),
                                          .args = scene->launcher_arguments(args),
                                          .output_file = output});
  }

  // Members are destroyed in reverse order, so the scene goes before the build it was made from.
  std::optional<LauncherBuild> build;
  std::optional<LauncherScene> scene;
};

TEST_F(WindowsLauncher, IsAWindowProgramWithItsResourcesThatStillPrintsItsUsage) {
  const PeImage image = read_pe(scene->package() / "Pallion.exe");
  EXPECT_EQ(image.subsystem, 2) << "IMAGE_SUBSYSTEM_WINDOWS_GUI: no console window opens";
  for (std::uint32_t type : {RT_ICON_TYPE, RT_GROUP_ICON_TYPE, RT_VERSION_TYPE, RT_MANIFEST_TYPE})
    EXPECT_TRUE(image.has_type(type)) << "resource type " << type;
  // The icon Explorer shows is the launcher's, image for image: libraries
  // linked in bring resources of their own, whose numbers may clash.
  const std::vector<std::string> shown = image.shown_icon_images();
  EXPECT_EQ(shown.size(), 4u);
  EXPECT_TRUE(shown == ico_images(scene->package() / "_launcher" / "OrvandelKorvane.ico"))
      << "the icon Explorer shows is not OrvandelKorvane.ico";
  // The manifest lies in the program as plain text, so a search through the raw bytes finds its
  // settings.
  const std::string bytes = read_file_text(scene->package() / "Pallion.exe");
  for (const char* setting : {"<longPathAware", ">UTF-8</activeCodePage>", "PerMonitorV2",
                              "supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\""})
    EXPECT_NE(bytes.find(setting), std::string::npos) << setting;

  ProcessResult help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--classic-ui"), std::string::npos) << help.out << help.err;
  // "--c" begins both --classic-ui and --check-only and must be taken for neither. Exit code 2
  // sets a wrong command line apart from the 1 of a start that failed.
  ProcessResult wrong = run({"--c"});
  EXPECT_EQ(wrong.exit_code, 2);
  EXPECT_NE(wrong.err.find("Pallion.exe: error:"), std::string::npos) << wrong.err;
}

TEST_F(WindowsLauncher, ChecksAgainstNginxAndRecordsTheResultWithWindowsLineEnds) {
  scene->publish_release("1-0", 1);
  scene->serve();
  ProcessResult result = run({"--check-only", "--install-dir", path(scene->install())});
  ASSERT_EQ(result.exit_code, 0) << result.err << last_error();
  // Looked at as raw text first: to a JSON parser a carriage return is just white space, so the
  // parsed record could not show which line ends were written.
  const std::string text = read_file_text(scene->work() / "last-result.json");
  EXPECT_NE(text.find("{\r\n  \"passed\": true,\r\n"), std::string::npos) << text;
  EXPECT_EQ(last_result()["installDirectory"], path(scene->install()));
}

// Wine shows a link of this machine's file system as a reparse point, as
// Windows shows a junction or a symbolic link: a work folder in its place is
// refused, and the failure's record is not written through it either.
TEST_F(WindowsLauncher, ARedirectedWorkFolderIsRefusedAndNothingIsWrittenThroughIt) {
  const fs::path elsewhere = scene->root() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directories(scene->install());
  fs::create_directory_symlink(elsewhere, scene->work());
  ProcessResult result = run({"--check-only", "--install-dir", path(scene->install())});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_TRUE(fs::is_empty(elsewhere)) << read_file_text(elsewhere / "last-error.json");
}

// Links in the work folder under the names of a run's leftovers (an older
// release's stage folder, a staged launcher's folder) are no leftovers: they
// stay, and so does what they lead to, which the library's own link tests
// follow on Windows.
TEST_F(WindowsLauncher, LinksNamedLikeLeftoversInTheWorkFolderAreNotFollowed) {
  scene->publish_release("1-0", 1);
  scene->serve();
  const fs::path elsewhere = scene->root() / "elsewhere";
  write_file_bytes(elsewhere / "keep.txt", "the player's");
  fs::create_directories(scene->work());
  for (const char* name : {"stage-0-9", "launcher-0123456789abcdef"})
    fs::create_directory_symlink(elsewhere, scene->work() / name);
  // A link inside a real leftover: wine cannot remove a link of its host's
  // file system to a folder, so that leftover stays here (Windows removes
  // the link), but what the link leads to is never removed with it.
  fs::create_directories(scene->work() / "stage-0-8");
  fs::create_directory_symlink(elsewhere, scene->work() / "stage-0-8" / "inner");
  ProcessResult result = run({"--no-launch", "--install-dir", path(scene->install())});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(read_file_text(elsewhere / "keep.txt"), "the player's");
}

// A link the player made inside a folder that the next release turns into a
// file is the player's entry there: it stops the update with its name, as a
// file of the player's does. Windows' own link tests follow it into a folder
// that holds only folders, which the apply would then take for the
// release's and empty out, far from the game.
TEST_F(WindowsLauncher, ALinkInAFolderThatBecomesAFileStopsTheUpdateAndIsNotFollowed) {
  write_file_bytes(scene->game() / "_internal" / "maps" / "north.txt", "north");
  scene->publish_release("1-0", 1);
  scene->serve();
  update();
  fs::remove_all(scene->game() / "_internal" / "maps");
  write_file_bytes(scene->game() / "_internal" / "maps", "a file now");
  scene->publish_release("1-1", 2);
  const fs::path elsewhere = scene->root() / "elsewhere";
  fs::create_directories(elsewhere / "saves" / "old");
  fs::create_directory_symlink(elsewhere, scene->install() / "_internal" / "maps" / "mods");
  ProcessResult result = run({"--no-launch", "--install-dir", path(scene->install())});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_EQ(parse_json_text(last_error())["message"],
            std::string(BLOCKED_BY_FILE) +
                "_internal/maps/mods. Mova-o para outra pasta e tente novamente.")
      << last_error();
  EXPECT_TRUE(fs::is_directory(elsewhere / "saves" / "old"));
  EXPECT_EQ(read_file_text(scene->install() / "_internal" / "maps" / "north.txt"), "north");
}

TEST_F(WindowsLauncher, InstallsUpdatesAndRepairsTheGame) {
  scene->publish_release("1-0", 1);
  NginxOrigin& nginx = scene->serve();
  update();
  expect_game_installed();

  // The sample game itself is changed, as it is both what the next release is published from and
  // what the install folder is compared with afterwards.
  write_file_bytes(scene->game() / "_internal" / "data" / "terrain.bin", std::string(70000, 'u'));
  write_file_bytes(scene->game() / "LEIA-ME.txt", "Orvandel Korvane 1-1\r\n");
  scene->publish_release("1-1", 2);
  // Without this the log would still hold the first install's requests, and its archive download
  // would fail the loop below.
  nginx.clear_log();
  update();
  expect_game_installed();
  EXPECT_EQ(last_result()["version"], "1-1");
  for (const ServedRequest& request : nginx.served())
    EXPECT_EQ(request.uri.find("/updates/archives/"), std::string::npos)
        << "an incremental update fetches objects, not the archive: " << request.uri;

  // The same length, another content: only a repair run reads it.
  write_file_bytes(scene->install() / "_internal" / "data" / "terrain.bin",
                   std::string(70000, 'x'));
  update({"--repair"});
  expect_game_installed();
}

TEST_F(WindowsLauncher, InstallsIntoAFolderWhoseNameNoAnsiCodePageHolds) {
  scene->publish_release("1-0", 1);
  scene->serve();
  // Code page 1252 has the ç and ã but no 日本, and code page 932 the other way round, so a path
  // that passed through either would lose letters.
  const fs::path folder = scene->root() / u8"Instalação 日本";
  // Not update(), which names the scene's usual install folder.
  ProcessResult result = run({"--no-launch", "--install-dir", path(folder)});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(files_of(folder), files_of(scene->game()));
}

TEST_F(WindowsLauncher, AKilledDownloadResumesWithARangeRequest) {
  scene->publish_release("1-0", 1);
  // The first install fetches the whole archive; it comes down a byte at a
  // time until the launcher is killed.
  fs::path archive;
  for (const auto& e : fs::recursive_directory_iterator(scene->origin_dir()))
    if (e.path().extension() == ".zip") archive = e.path();
  ASSERT_FALSE(archive.empty());
  // The address of the archive as both servers see it: a file archives/a.zip in the origin folder
  // becomes /updates/archives/a.zip.
  const std::string target =
      "/updates/" + archive.lexically_relative(scene->origin_dir()).generic_string();
  // Declared outside the block because its size is needed after the slow server is gone. The block
  // ends that server before nginx takes over.
  fs::path part;
  {
    // This server hands out its root as it stands, so the copy goes into a subfolder named updates
    // to give the same addresses.
    fs::create_directories(scene->root() / "served");
    fs::copy(scene->origin_dir(), scene->root() / "served" / "updates",
             fs::copy_options::recursive);
    Origin slow({.root = scene->root() / "served", .port = PALLION_TEST_ORIGIN_PORT});
    // At a hundredth of a second a byte, the 100 bytes waited for below take about one second,
    // which leaves time to catch the download half done.
    slow.fault(target, {.drip_seconds = 0.01});
    platform::ChildProcess launcher =
        start({"--no-launch", "--install-dir", path(scene->install())}, scene->root() / "out.txt");
    ASSERT_TRUE(wait_until(
        [&] {
          // The launcher may not have made its work folder yet, and a directory iterator throws on
          // a folder that is missing. Asking for 100 bytes makes sure that a resumed request
          // differs from one that starts at byte 0.
          if (!fs::is_directory(scene->work())) return false;
          for (const auto& e : fs::directory_iterator(scene->work()))
            if (e.path().string().ends_with(".zip.part") && fs::file_size(e.path()) >= 100)
              part = e.path();
          return !part.empty();
        },
        120))
        << "no part of the archive arrived";
    launcher.stop(true);
    // The kept length is read after the process has ended, when the partial file can no longer
    // grow.
    launcher.wait();
  }
  const auto kept = fs::file_size(part);
  NginxOrigin& nginx = scene->serve();
  update();
  expect_game_installed();
  // One matching request is enough. With 137 bytes kept it must begin with "bytes=137-"; the dash
  // keeps "bytes=1370-" from passing for it.
  bool resumed = false;
  std::string asked;
  for (const ServedRequest& request : nginx.served()) {
    // From the kept length on, to the end the manifest gives.
    resumed |=
        request.uri == target && request.range.starts_with("bytes=" + std::to_string(kept) + "-");
    asked += request.uri + " " + request.range + "\n";
  }
  EXPECT_TRUE(resumed) << "the archive was not asked for from byte " << kept << "; asked:\n"
                       << asked;
}

TEST_F(WindowsLauncher, UpdatesItselfToAnotherWindowsPackage) {
  // Must come before publishing, since the release announces this package as its launcher.
  scene->make_next_package();
  scene->publish_release("1-0", 1, scene->next_package());
  scene->serve();
  // With equal digests there would be nothing to swap, and the comparison after the update would
  // hold without one.
  ASSERT_NE(launcher_digest(scene->package()), launcher_digest(scene->next_package()));
  ProcessResult result = run({"--no-launch", "--install-dir", path(scene->install())});
  EXPECT_EQ(result.exit_code, 0) << result.err << last_error();
  // The staged launcher swaps itself in and starts the launcher again, which
  // then installs the game and records its result last.
  ASSERT_TRUE(wait_until([&] { return fs::exists(scene->work() / "last-result.json"); }, 180))
      << last_error() << read_file_text(scene->work() / "launcher-update-error.json");
  EXPECT_EQ(launcher_digest(scene->package()), launcher_digest(scene->next_package()))
      << "the digest the publisher announced is the one the Windows launcher finds";
  EXPECT_FALSE(fs::exists(scene->package() / "Pallion.exe.old"));
  EXPECT_FALSE(fs::exists(scene->package() / "_launcher.old"));
  EXPECT_FALSE(fs::exists(scene->work() / "launcher-update-error.json"));
  expect_game_installed();
}

// The staged launcher is told the launcher's folder on its command line; a
// player whose folder is named outside the ANSI code page (an accented user
// name) must still get the new launcher, and the launcher back afterwards.
TEST_F(WindowsLauncher, UpdatesItselfInAFolderWhoseNameNoAnsiCodePageHolds) {
  scene->make_next_package();
  scene->publish_release("1-0", 1, scene->next_package());
  scene->serve();
  const fs::path launcher = scene->root() / u8"Lançador 日本";
  fs::copy(scene->package(), launcher, fs::copy_options::recursive);
  std::vector<std::string> command = build->runner;
  for (const std::string& arg : {path(launcher / "Pallion.exe"), std::string("--no-launch"),
                                 std::string("--install-dir"), path(scene->install())})
    command.push_back(arg);
  ProcessResult result = run_process(command);
  EXPECT_EQ(result.exit_code, 0) << result.err << last_error();
  const fs::path swap_error = scene->work() / "launcher-update-error.json";
  ASSERT_TRUE(wait_until(
      [&] { return fs::exists(scene->work() / "last-result.json") || fs::exists(swap_error); },
      180))
      << last_error();
  ASSERT_FALSE(fs::exists(swap_error)) << read_file_text(swap_error);
  EXPECT_EQ(launcher_digest(launcher), launcher_digest(scene->next_package()));
  ASSERT_TRUE(wait_until([&] { return fs::exists(scene->work() / "last-result.json"); }, 180))
      << "the launcher was not started again: " << last_error();
  expect_game_installed();
}

TEST_F(WindowsLauncher, TheClassicWindowPlaysUnderTheLockAndASecondLauncherIsRefused) {
  scene->publish_release("1-0", 1);
  scene->serve();
  // The game writes this file when it starts and adds to it when it ends, so its existence means
  // that the game is running and the lock should be held.
  const fs::path marker = scene->root() / "played.txt";
  platform::ChildProcess launcher =
      start({"--classic-ui", "--install-dir", path(scene->install()), "--marker", path(marker)},
            scene->root() / "out.txt");
  ASSERT_TRUE(wait_until([&] { return fs::exists(marker); }, 120))
      << "the game never started: " << read_file_text(scene->root() / "out.txt") << last_error();
  // The lock is a Windows lock, which wine keeps to itself: a second Windows
  // launcher is what finds it held.
  ProcessResult second = run({"--check-only", "--install-dir", path(scene->install())});
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(parse_json_text(last_error())["message"],
            "O jogo ou outro atualizador já está aberto nesta pasta.");
  // The first launcher stays until the game has ended, so once this returns the lock must be free
  // for the third run below.
  EXPECT_EQ(launcher.wait(), 0) << read_file_text(scene->root() / "out.txt");
  // The first line is what the game was started with: its own --marker and path, without the
  // launcher's --classic-ui and --install-dir.
  EXPECT_EQ(read_file_text(marker), "--marker " + path(marker) + "\nended\n");
  ProcessResult after = run({"--check-only", "--install-dir", path(scene->install())});
  EXPECT_EQ(after.exit_code, 0) << "the lock outlived the game: " << last_error();
}

TEST_F(WindowsLauncher, TheWindowOpensUnderXvfbAndShowsTheReadyBar) {
  // The constructor sets DISPLAY for this process, so it has to come before the launcher is
  // started.
  XDisplay display;
  scene->publish_release("1-0", 1);
  scene->serve();
  platform::ChildProcess launcher = platform::ChildProcess::start(
      {.program = scene->launcher_program(),
       .args = scene->launcher_arguments({"--install-dir", path(scene->install())}),
       .output_file = scene->root() / "out.txt"});
  const auto window = display.wait_shown("Orvandel Korvane", 120);
  ASSERT_TRUE(window) << display.window_names() << read_file_text(scene->root() / "out.txt");
  EXPECT_EQ(window->width, 1280);
  EXPECT_EQ(window->height, 720);
  ASSERT_TRUE(wait_until([&] { return fs::exists(scene->work() / "last-result.json"); }, 120));
  // Ready is drawn from the next frame on.
  ui::Image shot;
  // The screenshot is of the whole screen, so places in the window are shifted by its position: a
  // window centred at 160, 90 has the button's corner at 1106, 698. The average evens out the
  // label and the shading. A screenshot that failed to load counts as not ready and is tried
  // again.
  const bool ready = wait_until(
      [&] {
        shot = display.screenshot(screenshot_folder() / "windows-ready.png");
        return shot && gold(average(shot.get(), window->x + 946, window->y + 608, 272, 56));
      },
      30);
  EXPECT_TRUE(ready) << "the Play button is not gold";
  // Three places along the bar, left, middle and right, show that it is filled over its whole
  // length.
  for (int x : {70, 480, 890})
    EXPECT_TRUE(near(ui::pixel_at(shot.get(), window->x + x, window->y + 639), ui::SUCCESS))
        << "track at x " << x;
  launcher.stop(true);
  launcher.wait();
}

TEST_F(WindowsLauncher, NeverReadsAnOpenSslConfiguration) {
  const fs::path planted = scene->plant_openssl_config();
  scene->publish_release("1-0", 1);
  scene->serve();
  // The variable is set for these two runs alone. The first tries TLS by itself, the second a real
  // check against nginx.
  const ProcessOptions poisoned{.environment = {"OPENSSL_CONF=" + path(planted)}};
  EXPECT_EQ(run({"--tls-self-test"}, poisoned).exit_code, 0);
  ProcessResult check = run({"--check-only", "--install-dir", path(scene->install())}, poisoned);
  EXPECT_EQ(check.exit_code, 0) << last_error();
}

// The proxy a player sets in Windows' Internet Settings, written into the
// wine prefix's registry with wine's own reg.exe and removed again.
class UserProxySetting {
 public:
  // If the first value cannot be written, the second is not tried and set() gives false. wine_ is
  // already initialised when reg() uses it here.
  UserProxySetting(const std::string& wine, const std::string& server) : wine_(wine) {
    set_ = reg({"add", KEY, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "1", "/f"}) &&
           reg({"add", KEY, "/v", "ProxyServer", "/t", "REG_SZ", "/d", server, "/f"});
  }
  // The setting holds for every program of this user in the wine prefix, so it is removed here,
  // even when a test ends early at a failed ASSERT. Results are ignored, as a value may never have
  // been written.
  ~UserProxySetting() {
    for (const char* value : {"ProxyEnable", "ProxyServer"})
      reg({"delete", KEY, "/v", value, "/f"});
  }
  bool set() const { return set_; }

 private:
  static constexpr const char* KEY =
      "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
  bool reg(std::vector<std::string> args) const {
    args.insert(args.begin(), {wine_, "reg"});
    return run_process(args).exit_code == 0;
  }
  std::string wine_;
  bool set_ = false;
};

TEST_F(WindowsLauncher, UpdatesThroughTheProxyOfTheUsersInternetSettings) {
  scene->publish_release("1-0", 1);
  NginxOrigin& nginx = scene->serve();
  Tinyproxy proxy({});
  // Declared after the proxy and so destroyed before it: the registry never points at a proxy that
  // has already stopped.
  UserProxySetting setting(build->runner.front(), "127.0.0.1:" + std::to_string(proxy.port()));
  // Without the setting the launcher could still update over a direct connection, and just the
  // proxy's log would tell.
  ASSERT_TRUE(setting.set());
  update();
  expect_game_installed();
  const std::string log = proxy.log();
  // The launcher asks for a tunnel to nginx and speaks TLS inside it, so the log shows host and
  // port but no address of a file.
  EXPECT_NE(log.find("CONNECT 127.0.0.1:" + std::to_string(nginx.port()) + " HTTP/1.1"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("/updates/"), std::string::npos) << "a tunnel: the proxy sees no path";
}

class WindowsInstaller : public WindowsLauncher {
 protected:
  fs::path setup() const { return build->package.parent_path() / "PallionSetup.exe"; }
  // NSIS reads /D= only unquoted, so the folder of these tests has no blank
  // (a player's /D= in a command prompt may have them).
  fs::path folder() const { return scene->root() / "Programs" / "OrvandelKorvaneLauncher"; }
  ProcessResult wine(const std::vector<std::string>& args) const {
    std::vector<std::string> command = build->runner;
    command.insert(command.end(), args.begin(), args.end());
    return run_process(command);
  }
  bool registered() const {
    return wine({"reg", "query",
                 "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvandelKorvane",
                 "/v", "DisplayName"})
               .out.find("Orvandel Korvane") != std::string::npos;
  }
  // The folder that the uninstall entry names, as reg prints it.
  std::string registered_folder() const {
    const std::string out =
        wine({"reg", "query",
              "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\OrvandelKorvane",
              "/v", "InstallLocation"})
            .out;
    const std::string type = "REG_SZ";
    const std::size_t at = out.find(type);
    if (at == std::string::npos) return "";
    const std::size_t begin = out.find_first_not_of(' ', at + type.size());
    const std::size_t end = out.find_first_of("\r\n", begin);
    return out.substr(begin, end - begin);
  }
  // Looked for in every user's start menu of the prefix, from this side:
  // reg and cmd would need quotes that wine's command lines do not keep.
  bool start_menu_shortcut() const {
    const char* prefix = std::getenv("WINEPREFIX");
    if (prefix == nullptr) return false;
    for (const auto& user : fs::directory_iterator(fs::path(prefix) / "drive_c" / "users"))
      if (fs::exists(user.path() / "AppData" / "Roaming" / "Microsoft" / "Windows" / "Start Menu" /
                     "Programs" / "Orvandel Korvane.lnk"))
        return true;
    return false;
  }
  ProcessResult uninstall(const fs::path& installed) const {
    // _?= keeps the uninstaller in place, so that this waits for its end.
    return wine({path(installed / "uninstall.exe"), "/S", "_?=" + path(installed)});
  }
};

TEST_F(WindowsInstaller, InstallsSilentlyStartsAndUninstallsKeepingTheGame) {
  ASSERT_TRUE(fs::exists(setup())) << "./run windows builds it";
  // NSIS wants /D= as the last argument.
  ProcessResult install = wine({path(setup()), "/S", "/D=" + path(folder())});
  ASSERT_EQ(install.exit_code, 0) << install.err;
  // Compared before the test's certificate is appended to cacert.pem below, which changes the
  // installed folder.
  EXPECT_EQ(files_of(folder() / "_launcher"), files_of(build->package / "_launcher"));
  EXPECT_EQ(digest(folder() / "Pallion.exe"), digest(build->package / "Pallion.exe"));
  EXPECT_TRUE(fs::exists(folder() / "uninstall.exe"));
  EXPECT_TRUE(registered());

  // The first start, as from the shortcut: the folder holds the uninstaller
  // beside the launcher, so the game goes into its own subfolder.
  std::ofstream(folder() / "_launcher" / "cacert.pem", std::ios::app)
      << "\n"
      << read_file_text(Certificates::shared().ca_pem);
  scene->publish_release("1-0", 1);
  scene->serve();
  const fs::path game = folder() / "OrvandelKorvane";
  // No --install-dir here: where the game goes is the launcher's own choice, and that is what is
  // tested. LOCALAPPDATA points into the scene, away from the prefix's real user folder.
  ProcessResult first =
      run_process({build->runner.front(), path(folder() / "Pallion.exe"), "--no-launch"},
                  {.environment = {"LOCALAPPDATA=" + path(scene->root() / "appdata")}});
  ASSERT_EQ(first.exit_code, 0) << first.err
                                << read_file_text(game / ".kvx-update/last-error.json");
  EXPECT_EQ(files_of(game), files_of(scene->game()));

  // _?= keeps the uninstaller in place, so that this waits for its end (and
  // the uninstaller itself stays: without _?= it runs as a copy that
  // deletes the original).
  ProcessResult uninstall = wine({path(folder() / "uninstall.exe"), "/S", "_?=" + path(folder())});
  EXPECT_EQ(uninstall.exit_code, 0) << uninstall.err;
  for (const char* gone : {"Pallion.exe", "_launcher"})
    EXPECT_FALSE(fs::exists(folder() / gone)) << gone;
  EXPECT_FALSE(registered());
  EXPECT_EQ(files_of(game), files_of(scene->game())) << "a silent uninstall keeps the game";
}

// Both program folders of a 64-bit Windows, the one for 32-bit programs too,
// need an administrator to write.
TEST_F(WindowsInstaller, RefusesAFolderUnderProgramFiles) {
  ASSERT_TRUE(fs::exists(setup())) << "./run windows builds it";
  const char* prefix = std::getenv("WINEPREFIX");
  ASSERT_NE(prefix, nullptr) << "./run test-windows gives the tests a wine prefix";
  for (const char* programs : {"Program Files", "Program Files (x86)"}) {
    // What a failed run of this test left in the shared prefix.
    fs::remove_all(fs::path(prefix) / "drive_c" / programs / "Orvandel Korvane");
    // As typed in a command prompt: /D= takes the rest of the line, blanks and all.
    ProcessResult install =
        wine({"cmd", "/c", path(setup()) + " /S /D=C:\\" + programs + "\\Orvandel Korvane"});
    EXPECT_EQ(install.exit_code, 2) << programs;
    EXPECT_FALSE(fs::exists(fs::path(prefix) / "drive_c" / programs / "Orvandel Korvane"))
        << programs;
  }
}

// A player who installed again into another folder has two launchers; the
// uninstall entry and the shortcuts lead to the second, and the first one's
// uninstaller leaves them to it.
TEST_F(WindowsInstaller, UninstallingAnEarlierCopyKeepsTheEntryAndShortcutsOfTheLaterOne) {
  ASSERT_TRUE(fs::exists(setup())) << "./run windows builds it";
  const fs::path earlier = scene->root() / "Programs" / "Earlier";
  for (const fs::path& target : {earlier, folder()}) {
    ProcessResult install = wine({path(setup()), "/S", "/D=" + path(target)});
    ASSERT_EQ(install.exit_code, 0) << install.err;
  }
  ASSERT_EQ(registered_folder(), path(folder()));
  ASSERT_TRUE(start_menu_shortcut());

  ProcessResult first = uninstall(earlier);
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_FALSE(fs::exists(earlier / "Pallion.exe"));
  EXPECT_EQ(registered_folder(), path(folder()));
  EXPECT_TRUE(start_menu_shortcut());

  ProcessResult second = uninstall(folder());
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_FALSE(registered());
  EXPECT_FALSE(start_menu_shortcut());
}

// Links in the launcher's folders (wine shows those of this machine as
// Windows shows junctions) are the player's: an install over the launcher
// and its uninstaller remove the launcher's files around them and never
// what they lead to. Wine cannot remove such a link, so the folders holding
// one stay here.
TEST_F(WindowsInstaller, LinksInTheLaunchersFoldersAreNotFollowedByAnInstallOrTheUninstaller) {
  ASSERT_TRUE(fs::exists(setup())) << "./run windows builds it";
  ProcessResult install = wine({path(setup()), "/S", "/D=" + path(folder())});
  ASSERT_EQ(install.exit_code, 0) << install.err;
  const fs::path elsewhere = scene->root() / "elsewhere";
  write_file_bytes(elsewhere / "screens" / "first.png", "the player's");
  write_file_bytes(elsewhere / "old" / "notes.txt", "the player's too");
  fs::create_directory_symlink(elsewhere / "screens", folder() / "_launcher" / "screens");
  fs::create_directory_symlink(elsewhere / "old", folder() / "_launcher.old");

  ProcessResult again = wine({path(setup()), "/S", "/D=" + path(folder())});
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(read_file_text(elsewhere / "screens" / "first.png"), "the player's");
  EXPECT_TRUE(fs::exists(folder() / "_launcher" / "cacert.pem"));

  ProcessResult removed = uninstall(folder());
  EXPECT_EQ(removed.exit_code, 0) << removed.err;
  EXPECT_FALSE(fs::exists(folder() / "_launcher" / "cacert.pem"));
  EXPECT_FALSE(fs::exists(folder() / "Pallion.exe"));
  EXPECT_EQ(read_file_text(elsewhere / "screens" / "first.png"), "the player's");
  EXPECT_EQ(read_file_text(elsewhere / "old" / "notes.txt"), "the player's too");
}

}  // namespace
}  // namespace pallion::testbench
