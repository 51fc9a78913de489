// What forcing the staged files to storage costs a whole update run: the
// packaged launcher, headless, against nginx over TLS on 127.0.0.1, on this
// machine's disk, first with every fsync it makes and then with those of
// its stage folder turned into no-ops by a preloaded library (the same
// binary both times). Rounds alternate the two so that a busy moment of the
// machine falls on both alike; the best and the median of each are shown.
//
//  1. first install of a 3,000-file release (every file staged and forced);
//  2. an incremental update in which 10 % of the files changed.
//
// It needs a build configured with PALLION_TEST_BUILD=ON (./run bench does
// so) and the packaged launcher.
//
//   staged_forcing_bench [--files N] [--megabytes N] [--rounds N]
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_measure.hpp"
#include "game_content.hpp"
#include "packaged_launcher.hpp"
#include "publish/commands.hpp"
#include "support/nginx_origin.hpp"
#include "support/origin.hpp"
#include "support/run_process.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::bench {
namespace {

namespace fs = std::filesystem;

fs::path data_file(const fs::path& game, int index) {
  return game / "_internal" / "data" / std::to_string(index % 50) /
         (std::to_string(index) + ".bin");
}

void make_game(const fs::path& game, int files, std::uint64_t total, int changed_every,
               std::uint64_t seed) {
  testbench::write_file_bytes(game / "PLXClient.exe", "#!/bin/sh\necho bench client\n");
  const std::uint64_t average = std::max<std::uint64_t>(1, total / std::uint64_t(files));
  for (int i = 0; i < files; ++i) {
    if (changed_every > 0 && i % changed_every != 0) continue;
    const std::uint64_t size = average / 2 + (std::uint64_t(i) * 7919) % (average + 1);
    testbench::write_file_bytes(data_file(game, i), game_content(seed * 100003 + i, size));
  }
}

void publish(const fs::path& game, const fs::path& origin, const std::string& version,
             int sequence) {
  const std::string url =
      "https://127.0.0.1:" + std::to_string(PALLION_TEST_ORIGIN_PORT) + "/updates/";
  std::ostringstream out, err;
  if (publish::run_publish(
          {"release", "--key", PALLION_TEST_KEY_PEM, "--game", game.string(), "--version", version,
           "--sequence", std::to_string(sequence), "--origin-url", url, "--out", origin.string()},
          out, err) != 0)
    throw std::runtime_error("pallion-publish release: " + err.str());
}

void checked(const std::vector<std::string>& command) {
  const ProcessResult result = run_process(command);
  if (result.exit_code != 0) throw std::runtime_error(command.front() + ": " + result.err);
}

struct Modes {
  std::vector<double> forced, unforced;
};

// One headless run into `install`, which `prepare` sets up first; what the
// earlier runs left unwritten reaches the disk before the clock starts.
double timed_run(const fs::path& temp, const std::string& launcher, const fs::path& install,
                 bool forced) {
  ::sync();
  std::vector<std::string> command;
  if (!forced) command = {"env", std::string("LD_PRELOAD=") + STAGE_FSYNC_OFF};
  command.insert(command.end(), {launcher, "--no-launch", "--install-dir", install.string()});
  const Measured run = measure(command, temp / "launcher.out");
  if (run.status != 0) {
    std::ifstream said(temp / "launcher.out");
    throw std::runtime_error("the launcher failed: " +
                             std::string((std::istreambuf_iterator<char>(said)), {}));
  }
  return run.seconds;
}

Modes rounds(int count, const std::function<void()>& prepare,
             const std::function<double(bool)>& run) {
  Modes modes;
  for (int round = 0; round < count; ++round) {
    for (bool forced : {round % 2 == 0, round % 2 != 0}) {
      prepare();
      (forced ? modes.forced : modes.unforced).push_back(run(forced));
    }
  }
  return modes;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void print(const char* what, const Modes& modes) {
  const double best_forced = *std::min_element(modes.forced.begin(), modes.forced.end());
  const double best_unforced = *std::min_element(modes.unforced.begin(), modes.unforced.end());
  std::printf("%s\n", what);
  std::printf("  %-34s best %7.2f s   median %7.2f s\n", "staged files forced (as shipped)",
              best_forced, median(modes.forced));
  std::printf("  %-34s best %7.2f s   median %7.2f s\n", "staged files not forced", best_unforced,
              median(modes.unforced));
  std::printf(
      "  cost of the forcing: %+.2f s (%+.1f %%) on the best runs, %+.1f %% on the "
      "medians\n",
      best_forced - best_unforced, (best_forced / best_unforced - 1) * 100,
      (median(modes.forced) / median(modes.unforced) - 1) * 100);
}

int main_with(const std::vector<std::string>& args) {
  int files = 3000, megabytes = 120, count = 3;
  read_int_options(args, {{"--files", &files}, {"--megabytes", &megabytes}, {"--rounds", &count}});
  TempFolder temp;
  const fs::path game = temp.path() / "game", origin = temp.path() / "origin";
  make_game(game, files, std::uint64_t(megabytes) << 20, 0, 1);
  publish(game, origin, "1-0", 1);
  testbench::NginxOrigin nginx({.origin_dir = origin, .port = PALLION_TEST_ORIGIN_PORT});

  const fs::path packaged = test_launcher_copy(PALLION_PACKAGE_DIR, temp.path());
  const std::string launcher = packaged.string();
  const fs::path install = temp.path() / "install", kept = temp.path() / "kept";
  const auto run = [&](bool forced) { return timed_run(temp.path(), launcher, install, forced); };

  std::printf("packaged launcher, headless, %d files of %d MB in all, %d rounds each, on %s\n",
              files, megabytes, count, temp.path().c_str());
  print("first install", rounds(
                             count, [&] { fs::remove_all(install); }, run));

  fs::remove_all(install);
  run(true);
  checked({"cp", "-a", install.string(), kept.string()});
  make_game(game, files, std::uint64_t(megabytes) << 20, 10, 2);
  publish(game, origin, "1-1", 2);
  const auto from_kept = [&] {
    fs::remove_all(install);
    checked({"cp", "-a", kept.string(), install.string()});
  };
  print("incremental update, 10 % of the files changed", rounds(count, from_kept, run));
  return 0;
}

}  // namespace
}  // namespace pallion::bench

int main(int argc, char** argv) {
  return pallion::bench::bench_main("staged_forcing_bench", argc, argv, pallion::bench::main_with);
}
