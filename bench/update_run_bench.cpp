// Whole update runs against real nginx over TLS on 127.0.0.1, each beside
// the floor a player could reach with ordinary tools on the same machine:
//
//  1. first install of a ~300 MB, ~3,000-file release, against curl -o of
//     the release archive + sha256sum + unzip, and against the durable
//     floor: the same and then an fsync of every unpacked file (goal: at
//     most 1.3x the durable floor, peak RSS at most 64 MiB);
//  2. an incremental update with 1% of the files changed: bytes served must
//     be the changed objects plus the signed documents, and the time at most
//     1.5x aria2c -j6 fetching the same objects and forcing them; both
//     sides run `--repeat` times (default 5) and keep their fastest round,
//     as a run of a few tenths of a second moves with the machine;
//  3. an unchanged re-scan of a 20,000-file installation through the state
//     file's fast path, against find -printf '%s %T@' over the same tree
//     (goal: the scan at most 2x the walk, the whole run at most 4x curl of
//     the manifest + the walk, peak RSS at most 48 MiB).
//
// `--scale 1` prints, instead, the first install and the unchanged re-scan
// of small-file releases of 1,000, 10,000 and 100,000 files: time per file
// and peak RSS at each point (goal: both flat within 1.5x).
//
// Pallion runs in a child process (`--update-child`) that calls `update` the
// way the launcher's worker does, so its time and RSS are measured like the
// tools'.
//
// Usage: update_run_bench [--files N] [--megabytes N] [--rescan-files N] [--repeat N]
//                         [--scale 1]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_measure.hpp"
#include "durable_floor.hpp"
#include "engine/update_run.hpp"
#include "game_content.hpp"
#include "support/base64.hpp"
#include "support/digest.hpp"
#include "support/json_text.hpp"
#include "support/nginx_origin.hpp"
#include "support/origin.hpp"
#include "support/run_process.hpp"
#include "support/temp_folder.hpp"

namespace pallion::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string SCAN_MESSAGE = "Conferindo os arquivos do jogo…";
const std::string PUBLISH = PALLION_BINARY_DIR "/tools/publish/pallion-publish";

void write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

fs::path data_file(const fs::path& game, int index) {
  return game / "_internal" / "data" / std::to_string(index % 50) /
         (std::to_string(index) + ".bin");
}

// `files` data files averaging `total / files` bytes, plus the client.
void make_game(const fs::path& game, int files, std::uint64_t total) {
  write(game / "PLXClient.exe", "#!/bin/sh\necho bench client\n");
  const std::uint64_t average = std::max<std::uint64_t>(1, total / files);
  std::mt19937 random(5);
  std::uniform_int_distribution<std::uint64_t> size(average / 2, average + average / 2);
  for (int i = 0; i < files; ++i) write(data_file(game, i), game_content(i, size(random)));
}

std::string run_checked(const std::vector<std::string>& command) {
  ProcessResult result = run_process(command);
  if (result.exit_code != 0) throw std::runtime_error(command[0] + ": " + result.err);
  return result.out;
}

struct Release {
  fs::path origin;
  std::string key_pem, key_hex;
};

void publish(const Release& release, const fs::path& game, const std::string& version, int sequence,
             const std::string& url, const std::string& rows = "objects") {
  run_checked({PUBLISH, "release", "--key", release.key_pem, "--game", game.string(), "--version",
               version, "--sequence", std::to_string(sequence), "--origin-url", url, "--out",
               release.origin.string(), "--rows", rows});
}

// What nginx sends for a signed document: its gzip copy, where the
// publisher wrote one.
std::uint64_t served_size(const fs::path& document) {
  fs::path copy = document;
  copy += ".gz";
  return fs::file_size(fs::exists(copy) ? copy : document);
}

Json payload_of(const fs::path& envelope) {
  std::ifstream in(envelope, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  return parse_json_text(base64_decode(parse_json_text(text)["payload"].get<std::string>()));
}

// Runs the child update and gives its measure and the scan's seconds.
struct UpdateRun {
  Measured measured;
  double scan_seconds = 0;
};

UpdateRun run_update(const fs::path& root, const testbench::NginxOrigin& nginx,
                     const Release& release, const fs::path& install) {
  const fs::path out = root / "update-child.out";
  UpdateRun run;
  run.measured = measure({self_path(), "--update-child", nginx.url("/updates/"), release.key_hex,
                          testbench::Certificates::shared().ca_pem.string(), install.string()},
                         out);
  std::ifstream said(out);
  std::string word;
  while (said >> word)
    if (word == "scan-seconds") said >> run.scan_seconds;
  if (run.measured.status != 0) {
    std::ifstream again(out);
    throw std::runtime_error("the update failed: " +
                             std::string((std::istreambuf_iterator<char>(again)), {}));
  }
  return run;
}

double ratio(double a, double b) {
  return b > 0 ? a / b : 0;
}

// The release archive's file on the origin.
fs::path archive_of(const Release& release) {
  fs::path archive;
  for (const auto& entry : fs::directory_iterator(release.origin / "archives")) archive = entry;
  return archive;
}

// curl of the release archive + sha256sum + unzip, and with `forced` an
// fsync of every unpacked file after.
Measured archive_floor(const fs::path& root, const testbench::NginxOrigin& nginx,
                       const Release& release, bool forced) {
  const fs::path archive = archive_of(release), floor_dir = root / "floor", zip = root / "a.zip";
  const std::string script =
      shell_line({"curl", "-s", "-S", "--fail", "--cacert",
                  testbench::Certificates::shared().ca_pem.string(), "-o", zip.string(),
                  nginx.url("/updates/archives/" + archive.filename().string())}) +
      " && sha256sum " + shell_quote(zip.string()) + " >/dev/null && " +
      shell_line({"unzip", "-q", "-o", zip.string(), "-d", floor_dir.string()});
  const Measured floor = measure(
      forced ? then_forced(script, floor_dir) : std::vector<std::string>{"sh", "-c", script},
      root / "floor.out");
  fs::remove_all(floor_dir);
  fs::remove(zip);
  return floor;
}

bool first_install(const fs::path& root, const testbench::NginxOrigin& nginx,
                   const Release& release, const fs::path& install) {
  const Measured plain = archive_floor(root, nginx, release, false);
  const Measured forced = archive_floor(root, nginx, release, true);
  const UpdateRun pallion = run_update(root, nginx, release, install);
  std::printf("first install (%.1f MB archive)\n", fs::file_size(archive_of(release)) / 1e6);
  print_row("Pallion", pallion.measured);
  print_row("floor", plain);
  print_row("floor+fsync", forced);
  const double r = ratio(pallion.measured.seconds, forced.seconds);
  const bool met = r <= 1.3 && pallion.measured.peak_kib <= 64 * 1024;
  std::printf(
      "  Pallion/floor %.2f, Pallion/(floor+fsync) %.2f (goal <= 1.3), peak RSS %.1f MiB (goal "
      "<= 64): %s\n",
      ratio(pallion.measured.seconds, plain.seconds), r, pallion.measured.peak_kib / 1024.0,
      met ? "goal met" : "GOAL MISSED");
  return met;
}

// aria2c -j6 fetching `urls`, and with `forced` an fsync of every file after.
Measured aria2c_fetch(const fs::path& root, const std::vector<std::string>& urls, bool forced) {
  const fs::path list = root / "aria2c.txt", out = root / "aria2c";
  std::ofstream lines(list);
  for (std::size_t i = 0; i < urls.size(); ++i) lines << urls[i] << "\n  out=" << i << "\n";
  lines.close();
  const std::vector<std::string> aria2c = {
      "aria2c",
      "-j6",
      "-i",
      list.string(),
      "--ca-certificate=" + testbench::Certificates::shared().ca_pem.string(),
      "-d",
      out.string(),
      "-q",
      "--allow-overwrite=true",
      "--auto-file-renaming=false"};
  const Measured measured =
      measure(forced ? then_forced(shell_line(aria2c), out) : aria2c, root / "aria2c.out");
  fs::remove_all(out);
  return measured;
}

// The incremental update `repeat` times from the same installation, the
// fastest kept: the first round's served bytes are checked; each later
// round starts again from hard links to the installation's files as they
// were, which an update replaces by renaming and never writes into.
Measured repeated_update(const fs::path& root, const testbench::NginxOrigin& nginx,
                         const Release& release, const fs::path& install, int repeat,
                         std::uint64_t expected) {
  const fs::path before = root / "install-before";
  run_checked({"cp", "-al", install.string(), before.string()});
  nginx.clear_log();
  std::vector<Measured> rounds = {run_update(root, nginx, release, install).measured};
  const std::uint64_t served = nginx.bytes_served();
  std::printf("  bytes served %llu, changed objects + documents %llu (goal: equal)\n",
              static_cast<unsigned long long>(served), static_cast<unsigned long long>(expected));
  if (served != expected) {
    for (const auto& request : nginx.served())
      std::printf("  served %s %d %llu\n", request.uri.c_str(), request.status,
                  static_cast<unsigned long long>(request.body_bytes));
    rounds.front().status = 1;
  }
  for (int round = 1; round < repeat; ++round) {
    fs::remove_all(install);
    run_checked({"cp", "-al", before.string(), install.string()});
    rounds.push_back(run_update(root, nginx, release, install).measured);
  }
  fs::remove_all(before);
  return best(rounds);
}

bool incremental(const fs::path& root, const testbench::NginxOrigin& nginx, const Release& release,
                 const fs::path& game, const fs::path& install, int files, int repeat) {
  std::set<std::string> changed;
  for (int i = 0; i < files; i += 100) {
    write(data_file(game, i), game_content(1000003 + i, fs::file_size(data_file(game, i))));
    changed.insert(fs::relative(data_file(game, i), game).generic_string());
  }
  publish(release, game, "1-1", 2, nginx.url("/updates/"));
  const std::uint64_t published = fs::file_size(release.origin / "launcher" / "latest.json") +
                                  fs::file_size(release.origin / "manifests" / "1-1.json");
  std::uint64_t expected = served_size(release.origin / "launcher" / "latest.json") +
                           served_size(release.origin / "manifests" / "1-1.json");
  const std::uint64_t documents = expected;
  std::vector<std::string> urls;
  const Json manifest = payload_of(release.origin / "manifests" / "1-1.json");
  for (const auto& row : manifest["files"]) {
    if (!changed.count(row["path"].get<std::string>())) continue;
    const std::string object = row["object"];
    urls.push_back(object);
    expected += fs::file_size(release.origin / object.substr(object.find("objects/")));
  }
  std::printf("incremental update, %zu of %d files changed, fastest of %d rounds\n", changed.size(),
              files, repeat);
  std::printf("  documents (head + manifest): %llu bytes as signed, %llu served as gzip copies\n",
              static_cast<unsigned long long>(published),
              static_cast<unsigned long long>(documents));
  const Measured pallion = repeated_update(root, nginx, release, install, repeat, expected);
  std::vector<Measured> aria2c_rounds, forced_rounds;
  for (int round = 0; round < repeat; ++round) {
    aria2c_rounds.push_back(aria2c_fetch(root, urls, false));
    forced_rounds.push_back(aria2c_fetch(root, urls, true));
  }
  const Measured aria2c = best(aria2c_rounds), forced = best(forced_rounds);
  print_row("Pallion", pallion);
  print_row("aria2c", aria2c);
  print_row("aria2c+fsync", forced);
  const double r = ratio(pallion.seconds, forced.seconds);
  const bool met = pallion.status == 0 && r <= 1.5 && pallion.peak_kib <= 64 * 1024;
  std::printf(
      "  Pallion/aria2c %.2f, Pallion/(aria2c+fsync) %.2f (goal <= 1.5), peak RSS %.1f MiB (goal "
      "<= 64): %s\n",
      ratio(pallion.seconds, aria2c.seconds), r, pallion.peak_kib / 1024.0,
      met ? "goal met" : "GOAL MISSED");
  return met;
}

// The walk a re-scan is held to: every file's size and modification time.
Measured find_walk(const fs::path& root, const fs::path& install) {
  return measure({"find", install.string(), "-printf", "%s %T@\n"}, root / "find.out");
}

// What the whole run of an unchanged release is held to: curl of its
// manifest (taking the host's gzip copy, as the launcher does), then the walk.
Measured manifest_and_walk(const fs::path& root, const testbench::NginxOrigin& nginx,
                           const fs::path& install) {
  const std::string script =
      shell_line({"curl", "-s", "-S", "--fail", "--compressed", "--cacert",
                  testbench::Certificates::shared().ca_pem.string(), "-o", "/dev/null",
                  nginx.url("/updates/manifests/1-1.json")}) +
      " && " + shell_line({"find", install.string(), "-printf", "%s %T@\n"}) + " >/dev/null";
  return measure({"sh", "-c", script}, root / "walk.out");
}

bool rescan(const fs::path& root, const Release& release, int files) {
  const fs::path game = root / "rescan-game", install = root / "rescan-install";
  make_game(game, files, static_cast<std::uint64_t>(files) * 2500);
  testbench::NginxOrigin nginx({.origin_dir = release.origin});
  publish(release, game, "1-0", 1, nginx.url("/updates/"));
  run_update(root, nginx, release, install);
  // The same files as a new version: the scan must look at every one, and
  // the state file vouches for all of them by size, time and digest.
  publish(release, game, "1-1", 2, nginx.url("/updates/"));
  const UpdateRun pallion = run_update(root, nginx, release, install);
  const Measured find = find_walk(root, install);
  const Measured walk = manifest_and_walk(root, nginx, install);
  std::printf("unchanged re-scan of %d files (%.1f MB signed manifest, %.2f MB its gzip copy)\n",
              files, fs::file_size(release.origin / "manifests" / "1-1.json") / 1e6,
              served_size(release.origin / "manifests" / "1-1.json") / 1e6);
  print_row("Pallion", pallion.measured);
  print_row("find", find);
  print_row("curl+find", walk);
  const double scan = ratio(pallion.scan_seconds, find.seconds);
  const double whole = ratio(pallion.measured.seconds, walk.seconds);
  const bool met = scan <= 2 && whole <= 4 && pallion.measured.peak_kib <= 48 * 1024;
  std::printf(
      "  scan %.3f s; scan/find %.2f (goal <= 2), whole run/(curl+find) %.2f (goal <= 4), peak "
      "RSS %.1f MiB (goal <= 48): %s\n",
      pallion.scan_seconds, scan, whole, pallion.measured.peak_kib / 1024.0,
      met ? "goal met" : "GOAL MISSED");
  fs::remove_all(game);
  fs::remove_all(install);
  return met;
}

// One point of the scale curve: a first install of `files` small files from
// the archive, then the unchanged re-scan of a new version of them.
struct ScalePoint {
  int files = 0;
  UpdateRun install, rescan;
};

ScalePoint scale_point(const fs::path& root, const Release& release, int files) {
  const fs::path game = root / "scale-game", install = root / "scale-install";
  // The client is one of the files; 1 KiB on average keeps 100,000 of them
  // quick to publish, and ranges keep the manifest under its size limit.
  make_game(game, files - 1, static_cast<std::uint64_t>(files - 1) * 1024);
  testbench::NginxOrigin nginx({.origin_dir = release.origin});
  publish(release, game, "1-0", 1, nginx.url("/updates/"), "ranges");
  ScalePoint point{files, run_update(root, nginx, release, install), {}};
  publish(release, game, "1-1", 2, nginx.url("/updates/"), "ranges");
  point.rescan = run_update(root, nginx, release, install);
  fs::remove_all(game);
  fs::remove_all(install);
  fs::remove_all(release.origin);
  return point;
}

using ScaleRun = UpdateRun ScalePoint::*;

// The seconds that each file added from one point of the curve to the next
// cost the run.
double seconds_per_added_file(const ScalePoint& from, const ScalePoint& to, ScaleRun run) {
  return ((to.*run).measured.seconds - (from.*run).measured.seconds) / (to.files - from.files);
}

// What each file added between two points of the curve cost: a run that
// grows linearly shows the same figure for both steps, whatever its fixed
// cost, which the time per file above spreads over the files.
void print_added_costs(const std::vector<ScalePoint>& points) {
  std::string install, rescan;
  for (std::size_t i = 1; i < points.size(); ++i) {
    const ScalePoint &from = points[i - 1], &to = points[i];
    const auto step = [&](ScaleRun run) {
      char text[64];
      std::snprintf(
          text, sizeof text, "%s%.1f us %.2f KiB", i > 1 ? ", " : "",
          seconds_per_added_file(from, to, run) * 1e6,
          static_cast<double>((to.*run).measured.peak_kib - (from.*run).measured.peak_kib) /
              (to.files - from.files));
      return std::string(text);
    };
    install += step(&ScalePoint::install);
    rescan += step(&ScalePoint::rescan);
  }
  std::printf("  each added file, step by step: install %s; re-scan %s\n", install.c_str(),
              rescan.c_str());
}

// What a run costs besides its files: the smallest run less its files at
// the first step's cost per file. For the smallest run's time per file to
// stay within 1.5x of the largest's, that cost can be at most the
// difference between 1.5 times the largest run's time per file and the
// first step's, times the smallest run's files.
void print_fixed_costs(const std::vector<ScalePoint>& points) {
  const ScalePoint &first = points[0], &last = points.back();
  const auto fixed = [&](ScaleRun run) {
    const double added = seconds_per_added_file(first, points[1], run);
    const double allowed = (1.5 * (last.*run).measured.seconds / last.files - added) * first.files;
    char text[64];
    std::snprintf(text, sizeof text, "%.1f ms (the goal allows %.1f)",
                  ((first.*run).measured.seconds - added * first.files) * 1e3, allowed * 1e3);
    return std::string(text);
  };
  std::printf("  a run's cost besides its files: install %s; re-scan %s\n",
              fixed(&ScalePoint::install).c_str(), fixed(&ScalePoint::rescan).c_str());
}

bool scale(const fs::path& root, const Release& release) {
  std::vector<ScalePoint> points;
  for (int files : {1000, 10000, 100000}) points.push_back(scale_point(root, release, files));
  std::printf("scale: first install and unchanged re-scan, 1 KiB files on average\n");
  std::printf("  %8s %14s %12s %14s %12s\n", "files", "install us/f", "install RSS", "re-scan us/f",
              "re-scan RSS");
  const auto per_file = [](const UpdateRun& run, int files) {
    return run.measured.seconds * 1e6 / files;
  };
  double most[4] = {0, 0, 0, 0}, least[4] = {1e300, 1e300, 1e300, 1e300};
  for (const auto& point : points) {
    const double figures[4] = {
        per_file(point.install, point.files), point.install.measured.peak_kib / 1024.0,
        per_file(point.rescan, point.files), point.rescan.measured.peak_kib / 1024.0};
    std::printf("  %8d %14.1f %8.1f MiB %14.1f %8.1f MiB\n", point.files, figures[0], figures[1],
                figures[2], figures[3]);
    for (int i = 0; i < 4; ++i) {
      most[i] = std::max(most[i], figures[i]);
      least[i] = std::min(least[i], figures[i]);
    }
  }
  print_added_costs(points);
  print_fixed_costs(points);
  bool met = true;
  for (int i = 0; i < 4; ++i) met &= most[i] <= 1.5 * least[i];
  std::printf(
      "  largest/smallest: install time per file %.2f, RSS %.2f; re-scan time per file %.2f, RSS "
      "%.2f (goal <= 1.5 each): %s\n",
      most[0] / least[0], most[1] / least[1], most[2] / least[2], most[3] / least[3],
      met ? "goal met" : "GOAL MISSED");
  return met;
}

int update_child(const std::string& origin, const std::string& key_hex, const std::string& ca,
                 const fs::path& install) {
  Clock::time_point scan_start{}, scan_end{};
  UpdaterOptions options;
  options.origin = origin;
  options.feed = origin + "launcher/latest.json";
  options.key = from_hex(key_hex).value();
  options.ca_bundle = ca;
  options.progress = [&](const std::string& message, std::int64_t, std::int64_t) {
    if (message == SCAN_MESSAGE && scan_start == Clock::time_point{}) scan_start = Clock::now();
    if (message != SCAN_MESSAGE && scan_start != Clock::time_point{} &&
        scan_end == Clock::time_point{})
      scan_end = Clock::now();
  };
  try {
    Updater updater(install, std::move(options));
    Json result = update(updater);
    if (scan_end == Clock::time_point{}) scan_end = Clock::now();
    std::cout << compact_json(result) << "\nscan-seconds "
              << std::chrono::duration<double>(scan_end - scan_start).count() << "\n";
  } catch (const std::exception& failure) {
    std::cerr << "update failed: " << failure.what() << "\n";
    return 1;
  }
  return 0;
}

int main_with(const std::vector<std::string>& args) {
  if (args.size() == 5 && args[0] == "--update-child")
    return update_child(args[1], args[2], args[3], args[4]);
  int files = 3000, megabytes = 300, rescan_files = 20000, scaled = 0, repeat = 5;
  read_int_options(args, {{"--files", &files},
                          {"--megabytes", &megabytes},
                          {"--rescan-files", &rescan_files},
                          {"--scale", &scaled},
                          {"--repeat", &repeat}});
  repeat = std::max(1, repeat);
  TempFolder root;
  Release release{root.path() / "origin", (root.path() / "key.pem").string(), ""};
  release.key_hex = run_checked({PUBLISH, "keygen", "--out", release.key_pem});
  release.key_hex.erase(release.key_hex.find_last_not_of("\r\n") + 1);
  if (scaled) return scale(root.path(), release) ? 0 : 1;
  const fs::path game = root.path() / "game", install = root.path() / "install";
  const auto began = Clock::now();
  make_game(game, files, static_cast<std::uint64_t>(megabytes) * 1000000);
  bool met = true;
  {
    testbench::NginxOrigin nginx({.origin_dir = release.origin});
    publish(release, game, "1-0", 1, nginx.url("/updates/"));
    std::printf("(release made and published in %.1f s)\n",
                std::chrono::duration<double>(Clock::now() - began).count());
    met &= first_install(root.path(), nginx, release, install);
    met &= incremental(root.path(), nginx, release, game, install, files, repeat);
  }
  fs::remove_all(release.origin);
  fs::remove_all(install);
  fs::remove_all(game);
  met &= rescan(root.path(), release, rescan_files);
  return met ? 0 : 1;
}

}  // namespace
}  // namespace pallion::bench

int main(int argc, char** argv) {
  return pallion::bench::bench_main("update_run_bench", argc, argv, pallion::bench::main_with);
}
