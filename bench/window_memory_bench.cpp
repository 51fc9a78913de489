// How much memory the launcher holds while its window runs an update: the
// window controller with the painted art draws its frames at 60 per second
// while a real update run installs a published 48 MiB game from a local
// HTTPS origin (TLS with a test CA, releases signed with a key made here).
// At the end it prints the process's peak resident set (VmHWM, reset once
// the harness has published the game), which must stay under 80 MiB. The
// origin answers from the same process; its share is part of the figure.
//
// A whole-process harness: it uses SDL's window on $DISPLAY when there is
// one (an Xvfb server, for instance), else SDL's dummy driver.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "engine/update_run.hpp"
#include "engine/updater.hpp"
#include "launcher/gui/launcher.hpp"
#include "launcher/gui/painted_art.hpp"
#include "publish/commands.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pallion;
using namespace pallion::launcher::gui;
using pallion::launcher::gui::testing::copy_painted_art;

constexpr double LIMIT_MIB = 80;

// Six 8 MiB files that do not compress, and the small files a game has.
void make_game(const fs::path& game) {
  for (int i = 0; i < 6; ++i) {
    testbench::write_file_bytes(game / "_internal" / "data" / ("pack" + std::to_string(i) + ".bin"),
                                testbench::random_bytes(8 << 20, unsigned(i + 1)));
  }
  testbench::write_file_bytes(game / "PLXClient.exe", "game");
  testbench::write_file_bytes(game / "client.json", R"({"server_url":"https://game.invalid/"})");
  testbench::write_file_bytes(game / "LEIA-ME.txt", "Orvandel Korvane\n");
}

std::string run_publisher(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  if (publish::run_publish(args, out, err) != 0) {
    throw std::runtime_error("pallion-publish " + args.front() + ": " + err.str());
  }
  return out.str();
}

std::string raw_key(const std::string& hex) {
  std::string raw;
  for (std::size_t i = 0; i + 1 < hex.size() && raw.size() < 32; i += 2) {
    raw.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return raw;
}

// A line of /proc/self/status in MiB: VmHWM (the peak) or VmRSS (now).
double status_mib(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024;
  }
  return -1;
}

// Publishing the game above held whole files in memory; the launcher's peak
// starts from what the process holds now.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace

int main(int argc, char** argv) {
  // "--engine-only": the same update without the window, to tell the two
  // shares apart.
  const bool engine_only = argc > 1 && std::string(argv[1]) == "--engine-only";
  if (!getenv("DISPLAY")) ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");  // as run_gui sets it
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  IMG_Init(IMG_INIT_PNG);
  int code = 1;
  {
    TempFolder temp;
    const fs::path site = temp.path() / "site";
    fs::create_directories(site / "updates");
    testbench::Origin origin({.root = site});
    const std::string origin_url = origin.url("/updates/");
    make_game(temp.path() / "game");
    const std::string key_hex =
        run_publisher({"keygen", "--out", (temp.path() / "release.pem").string()});
    run_publisher({"release", "--key", (temp.path() / "release.pem").string(), "--game",
                   (temp.path() / "game").string(), "--version", "1-0", "--sequence", "1",
                   "--origin-url", origin_url, "--out", (site / "updates").string()});
    copy_painted_art(temp.path() / "art");
    ::setenv("LOCALAPPDATA", (temp.path() / "appdata").c_str(), 1);
    const fs::path install = temp.path() / "install";
    fs::create_directories(install);

    LauncherOptions options;
    options.skip_launcher_update = true;
    options.art = temp.path() / "art";
    options.updater = [&](const fs::path& folder, ProgressCallback progress, CancelFlagPtr cancel) {
      return std::make_shared<Updater>(
          folder, UpdaterOptions{.origin = origin_url,
                                 .feed = origin_url + "launcher/latest.json",
                                 .key = raw_key(key_hex),
                                 .progress = std::move(progress),
                                 .cancel = std::move(cancel),
                                 .ca_bundle = testbench::Certificates::shared().ca_pem});
    };
    reset_peak();
    const double before = status_mib("VmRSS");
    if (engine_only) {
      Updater run(install, {.origin = origin_url,
                            .feed = origin_url + "launcher/latest.json",
                            .key = raw_key(key_hex),
                            .ca_bundle = testbench::Certificates::shared().ca_pem});
      const Json result = update(run);
      std::printf(
          "update of 48 MiB without the window: version %s; peak RSS %.1f MiB (%.1f MiB "
          "before)\n",
          result.value("version", "").c_str(), status_mib("VmHWM"), before);
      return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    Launcher launcher(install, std::move(options));
    int frames = 0;
    bool updating_seen = false;
    while (launcher.state == "checking" || launcher.state == "updating") {
      const auto frame_start = std::chrono::steady_clock::now();
      launcher.step();
      updating_seen = updating_seen || launcher.state == "updating";
      ++frames;
      std::this_thread::sleep_until(frame_start + std::chrono::microseconds(16667));
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double peak = status_mib("VmHWM");
    std::printf(
        "window running an update of 48 MiB: ended in \"%s\" after %.1f s and %d frames "
        "(passed through \"updating\": %s); peak RSS %.1f MiB (%.1f MiB before the window; "
        "limit %.0f MiB)\n",
        launcher.state.c_str(), seconds, frames, updating_seen ? "yes" : "no", peak, before,
        LIMIT_MIB);
    if (launcher.state != "ready") std::printf("message: %s\n", launcher.message.c_str());
    code = launcher.state == "ready" && updating_seen && peak <= LIMIT_MIB ? 0 : 1;
  }
  IMG_Quit();
  TTF_Quit();
  SDL_Quit();
  return code;
}
