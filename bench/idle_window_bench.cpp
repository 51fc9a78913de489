// How much of one core the packaged launcher takes while it waits, under a
// real X server (Xvfb): ready and visible (drawing its animated frames),
// minimised, covered by another window, and while the game runs (its window
// hidden). The goal is below 1 % of one core in every state but the first.
//
// A whole-process harness. It publishes a small game with the build's test
// release key, serves it with nginx on the test port, installs it headless,
// then starts the launcher window and reads the process's CPU time from
// /proc over each state. It needs a build configured with
// PALLION_TEST_BUILD=ON (./run bench does so) and the packaged launcher.
//
//   idle_window_bench [--seconds N]    (default 10 seconds per state)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "child_measure.hpp"
#include "packaged_launcher.hpp"
#include "platform/process.hpp"
#include "publish/commands.hpp"
#include "support/nginx_origin.hpp"
#include "support/origin.hpp"
#include "support/run_process.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/xvfb_display.hpp"

namespace pallion::bench {
namespace {

namespace fs = std::filesystem;

constexpr const char* TITLE = "Orvandel Korvane";
constexpr double GOAL = 1.0;  // percent of one core

void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// User and system time of a process so far, in seconds.
double cpu_seconds(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command's closing parenthesis; utime and stime are
  // the 14th and 15th fields of the whole line.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " / " + five;
}

ProcessResult x(const std::vector<std::string>& command) {
  ProcessResult result = run_process(command);
  if (result.exit_code != 0)
    throw std::runtime_error(command.front() + " " + command[1] + ": " + result.err);
  return result;
}

std::string window_id(bool visible_only = true) {
  std::vector<std::string> search = {"xdotool", "search"};
  if (visible_only) search.push_back("--onlyvisible");
  search.insert(search.end(), {"--name", std::string("^") + TITLE + "$"});
  ProcessResult found = run_process(search);
  return found.exit_code == 0 ? found.out.substr(0, found.out.find('\n')) : std::string();
}

// Waits for a condition an event makes true, looking every tenth of a second.
void wait_for(const std::function<bool()>& done, double seconds, const std::string& what) {
  for (double waited = 0; !done(); waited += 0.1) {
    if (waited > seconds) throw std::runtime_error("timed out waiting for " + what);
    pause(0.1);
  }
}

void run_publisher(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  if (publish::run_publish(args, out, err) != 0)
    throw std::runtime_error("pallion-publish " + args.front() + ": " + err.str());
}

struct Row {
  const char* state;
  double percent;
  std::string load;
};

Row measure_state(const char* state, long pid, double seconds) {
  pause(1.0);  // let the state settle: a frame in flight, a wake being handled
  const double before = cpu_seconds(pid);
  const auto start = std::chrono::steady_clock::now();
  pause(seconds);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double used = cpu_seconds(pid) - before;
  return {state, used / wall * 100.0, load_average()};
}

int main_with(const std::vector<std::string>& args) {
  int seconds = 10;
  read_int_options(args, {{"--seconds", &seconds}});
  testbench::XvfbDisplay display(PALLION_TEST_DISPLAY);
  TempFolder temp;
  const fs::path game = temp.path() / "game";
  const fs::path gate = temp.path() / "game-gate";
  // The game waits, asleep, until the harness writes to its gate.
  testbench::write_file_bytes(game / "PLXClient.exe", "#!/bin/sh\nread line < \"$1\"\n");
  testbench::write_file_bytes(game / "client.json", R"({"server_url":"https://127.0.0.1:9/"})");
  testbench::write_file_bytes(game / "_internal" / "data" / "map.bin",
                              testbench::random_bytes(1 << 20, 7));
  x({"mkfifo", gate.string()});
  const std::string origin_url =
      "https://127.0.0.1:" + std::to_string(PALLION_TEST_ORIGIN_PORT) + "/updates/";
  run_publisher({"release", "--key", PALLION_TEST_KEY_PEM, "--game", game.string(), "--version",
                 "1-0", "--sequence", "1", "--origin-url", origin_url, "--out",
                 (temp.path() / "origin").string()});
  testbench::NginxOrigin nginx(
      {.origin_dir = temp.path() / "origin", .port = PALLION_TEST_ORIGIN_PORT});

  const fs::path packaged = test_launcher_copy(PALLION_PACKAGE_DIR, temp.path());
  const fs::path install = temp.path() / "install";
  const std::string launcher = packaged.string();
  x({launcher, "--no-launch", "--install-dir", install.string()});
  fs::remove(install / ".kvx-update" / "last-result.json");

  platform::ChildProcess window = platform::ChildProcess::start({
      .program = launcher,
      .args = {"--install-dir", install.string(), gate.string()},
      .output_file = temp.path() / "launcher-output.txt",
  });
  wait_for([&] { return fs::exists(install / ".kvx-update" / "last-result.json"); }, 120,
           "the window's run to end");
  wait_for([] { return !window_id().empty(); }, 60, "the window");
  const std::string id = window_id();

  std::vector<Row> rows;
  rows.push_back(measure_state("ready and visible", window.pid(), seconds));

  // What a window manager does to a window it iconifies: marks it hidden
  // and unmaps it.
  x({"xprop", "-id", id, "-f", "_NET_WM_STATE", "32a", "-set", "_NET_WM_STATE",
     "_NET_WM_STATE_HIDDEN"});
  x({"xdotool", "windowunmap", "--sync", id});
  rows.push_back(measure_state("minimised", window.pid(), seconds));
  x({"xprop", "-id", id, "-remove", "_NET_WM_STATE"});
  x({"xdotool", "windowmap", "--sync", id});

  platform::ChildProcess cover = platform::ChildProcess::start(
      {.program = "/usr/bin/xlogo", .args = {"-geometry", "1024x768+0+0"}});
  wait_for(
      [] {
        return run_process({"xdotool", "search", "--onlyvisible", "--class", "xlogo"}).exit_code ==
               0;
      },
      20, "the covering window");
  rows.push_back(measure_state("covered by another window", window.pid(), seconds));
  cover.stop();
  cover.wait();

  // Play: the main button of the ready bar, at its place in the 960 × 540
  // layout that a 1024 × 768 screen gets, clicked where the window lies.
  ProcessResult geometry = x({"xdotool", "getwindowgeometry", "--shell", id});
  int wx = 0, wy = 0;
  std::istringstream lines(geometry.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("X=", 0) == 0) wx = std::stoi(line.substr(2));
    if (line.rfind("Y=", 0) == 0) wy = std::stoi(line.substr(2));
  }
  x({"xdotool", "mousemove", std::to_string(wx + 811), std::to_string(wy + 477), "click", "1"});
  wait_for([] { return window_id().empty(); }, 20, "the window to hide for the game");
  rows.push_back(measure_state("game running (window hidden)", window.pid(), seconds));
  std::ofstream(gate) << "end\n";
  wait_for([] { return !window_id().empty(); }, 20, "the window to come back");

  std::printf("packaged launcher under Xvfb, %d s per state\n", seconds);
  std::printf("%-32s %12s   %s\n", "state", "% of a core", "load average (1 / 5 min)");
  bool met = true;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::printf("%-32s %11.2f%%   %s\n", rows[i].state, rows[i].percent, rows[i].load.c_str());
    if (i > 0 && rows[i].percent >= GOAL) met = false;
  }
  std::printf("goal: below %.0f%% of one core when not seen: %s\n", GOAL, met ? "met" : "missed");
  window.stop();
  window.wait();
  return 0;
}

}  // namespace
}  // namespace pallion::bench

int main(int argc, char** argv) {
  return pallion::bench::bench_main("idle_window_bench", argc, argv, pallion::bench::main_with);
}
