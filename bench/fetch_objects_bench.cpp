// The parallel object fetch against real nginx over TLS on 127.0.0.1, side
// by side with curl (--parallel --parallel-max 6) and aria2c (-j6) on the
// same objects, and with the durable floor: curl's transfer followed by an
// fsync of every file it wrote (durable_floor.hpp). An incremental update
// is mostly many small objects, so the first set is 5000 objects of
// 4-64 KiB; the second is 200 objects of 1-4 MiB. Each tool runs as a child
// process, so its wall time and its own peak RSS (wait4) are measured the
// same way; Pallion's child also inflates, verifies and stages every object
// and forces the staged files to storage, as an update run does.
//
// Goal: Pallion at most the durable floor's time and at most aria2c's on
// both sets, with a peak RSS of at most 64 MiB.
//
// Usage: fetch_objects_bench [--small N] [--large N] [--repeat N]
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "child_measure.hpp"
#include "durable_floor.hpp"
#include "engine/engine_constants.hpp"
#include "engine/fetch_objects.hpp"
#include "game_content.hpp"
#include "support/digest.hpp"
#include "support/durable_file.hpp"
#include "support/nginx_origin.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/thread_pool.hpp"

namespace pallion::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// RFC 8032's first test key: any valid key will do, nothing is verified.
constexpr const char* ANY_KEY = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";

struct ObjectSet {
  std::string name;
  int count = 0;
  std::size_t min_size = 0, max_size = 0;
};

// One published object as the child needs it to build its row.
struct Published {
  std::string file;  // under <origin>/objects/
  std::string sha256;
  std::uint64_t size = 0, object_size = 0;
  int method = 0;
};

// Raw deflate exactly as the publisher makes it: level 6, window bits -15,
// memory level 8, default strategy.
std::string raw_deflate(const std::string& content) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
  std::string out(deflateBound(&z, content.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate failed");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

void write(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Published publish_one(const fs::path& objects, const ObjectSet& set, int index) {
  std::mt19937 random(static_cast<unsigned>(index) + 1000003u * set.count);
  std::uniform_int_distribution<std::size_t> size(set.min_size, set.max_size);
  const std::string content = game_content(index, size(random));
  std::string object = raw_deflate(content);
  int method = 8;
  if (object.size() >= content.size()) {
    object = content;
    method = 0;
  }
  Published published;
  published.file = set.name + "-" + std::to_string(index);
  published.sha256 = sha256_hex(content);
  published.size = content.size();
  published.object_size = object.size();
  published.method = method;
  write(objects / published.file, object);
  return published;
}

// Publishes on both cores; the objects land in the page cache, as a warm
// server's would.
std::vector<Published> publish(const fs::path& objects, const ObjectSet& set) {
  ThreadPool pool(2);
  std::vector<std::future<Published>> made;
  for (int index = 0; index < set.count; ++index) {
    made.push_back(
        pool.submit([&objects, &set, index] { return publish_one(objects, set, index); }));
  }
  std::vector<Published> all;
  for (auto& one : made) all.push_back(one.get());
  return all;
}

struct Run {
  fs::path root, objects;
  const testbench::NginxOrigin* nginx = nullptr;
  std::string ca;
};

Measured run_pallion(const Run& run, const ObjectSet& set, const std::vector<Published>& all,
                     std::uint64_t content_bytes) {
  const fs::path install = run.root / ("pallion-" + set.name);
  const fs::path list = run.root / ("rows-" + set.name + ".txt");
  std::ofstream rows(list);
  for (const auto& one : all) {
    rows << one.file << ' ' << one.sha256 << ' ' << one.size << ' ' << one.object_size << ' '
         << one.method << '\n';
  }
  rows.close();
  const auto measured = measure({self_path(), "--pallion-child", run.nginx->url("/updates/"),
                                 run.ca, list.string(), install.string()},
                                run.root / "pallion.out");
  const auto staged = bytes_under(install / ".kvx-update" / "stage-bench");
  if (measured.status != 0 || staged != content_bytes) {
    std::ifstream said(run.root / "pallion.out");
    throw std::runtime_error("Pallion staged " + std::to_string(staged) + " bytes, not " +
                             std::to_string(content_bytes) + ": " +
                             std::string(std::istreambuf_iterator<char>(said), {}));
  }
  fs::remove_all(install);
  return measured;
}

// curl alone, or with `forced` the durable floor: curl, then an fsync of
// every file it wrote.
Measured run_curl(const Run& run, const ObjectSet& set, const std::vector<Published>& all,
                  std::uint64_t object_bytes, bool forced) {
  const fs::path out = run.root / ("curl-" + set.name);
  fs::create_directories(out);
  const fs::path config = run.root / ("curl-" + set.name + ".cfg");
  std::ofstream lines(config);
  for (const auto& one : all) {
    lines << "url = \"" << run.nginx->url("/updates/objects/" + one.file) << "\"\n"
          << "output = \"" << (out / one.file).string() << "\"\n";
  }
  lines.close();
  const std::vector<std::string> curl = {
      "curl", "--parallel", "--parallel-max", "6", "-K", config.string(), "--cacert", run.ca,
      "-s",   "-S",         "--fail"};
  const auto measured =
      measure(forced ? then_forced(shell_line(curl), out) : curl, run.root / "curl.out");
  if (measured.status == 0 && bytes_under(out) != object_bytes) {
    throw std::runtime_error("curl fetched the wrong number of bytes");
  }
  fs::remove_all(out);
  return measured;
}

Measured run_aria2c(const Run& run, const ObjectSet& set, const std::vector<Published>& all,
                    std::uint64_t object_bytes) {
  const fs::path out = run.root / ("aria2c-" + set.name);
  fs::create_directories(out);
  const fs::path list = run.root / ("aria2c-" + set.name + ".txt");
  std::ofstream lines(list);
  for (const auto& one : all) {
    lines << run.nginx->url("/updates/objects/" + one.file) << "\n  out=" << one.file << '\n';
  }
  lines.close();
  const auto measured =
      measure({"aria2c", "-j6", "-i", list.string(), "--ca-certificate=" + run.ca, "-d",
               out.string(), "-q", "--allow-overwrite=true", "--auto-file-renaming=false"},
              run.root / "aria2c.out");
  if (measured.status == 0 && bytes_under(out) != object_bytes) {
    throw std::runtime_error("aria2c fetched the wrong number of bytes");
  }
  fs::remove_all(out);
  return measured;
}

bool bench_set(const Run& run, const ObjectSet& set, int repeat) {
  const auto began = Clock::now();
  const auto all = publish(run.objects, set);
  std::uint64_t content_bytes = 0, object_bytes = 0;
  int deflated = 0;
  for (const auto& one : all) {
    content_bytes += one.size;
    object_bytes += one.object_size;
    deflated += one.method == 8;
  }
  std::printf(
      "%s: %d objects (%d deflated), %.1f MB on the wire, %.1f MB staged (published in %.1f s)\n",
      set.name.c_str(), set.count, deflated, object_bytes / 1e6, content_bytes / 1e6,
      std::chrono::duration<double>(Clock::now() - began).count());
  std::vector<Measured> pallion, curl, floor, aria2c;
  for (int round = 0; round < repeat; ++round) {
    pallion.push_back(run_pallion(run, set, all, content_bytes));
    curl.push_back(run_curl(run, set, all, object_bytes, false));
    floor.push_back(run_curl(run, set, all, object_bytes, true));
    aria2c.push_back(run_aria2c(run, set, all, object_bytes));
  }
  const auto p = best(pallion), c = best(curl), f = best(floor), a = best(aria2c);
  print_row("Pallion", p);
  print_row("curl", c);
  print_row("curl+fsync", f);
  print_row("aria2c", a);
  const double to_floor = p.seconds / f.seconds, to_aria2c = p.seconds / a.seconds;
  const bool met = p.status == 0 && to_floor <= 1.0 && to_aria2c <= 1.0 && p.peak_kib <= 64 * 1024;
  std::printf(
      "  Pallion/curl %.2f, Pallion/(curl+fsync) %.2f (goal <= 1.0), Pallion/aria2c %.2f "
      "(goal <= 1.0), peak RSS %.1f MiB (goal <= 64): %s\n",
      p.seconds / c.seconds, to_floor, to_aria2c, p.peak_kib / 1024.0,
      met ? "goal met" : "GOAL MISSED");
  for (const auto& one : all) fs::remove(run.objects / one.file);
  return met;
}

// The child: stages every published object through fetch_objects, the
// groups largest object first, as the update run queues them, and then
// forces the staged files to storage as the run does before its apply.
int pallion_child(const std::string& origin, const std::string& ca, const fs::path& list,
                  const fs::path& install) {
  UpdaterOptions options;
  options.origin = origin;
  options.key = from_hex(ANY_KEY).value();
  options.ca_bundle = ca;
  Updater updater(install, std::move(options));
  std::vector<ObjectGroup> groups;
  std::ifstream rows(list);
  std::string file;
  std::int64_t total = 0;
  ReleaseRow row;
  while (rows >> file >> row.sha256 >> row.size >> row.object_size >> row.method) {
    row.path = "_internal/data/" + row.sha256.substr(0, 2) + "/" + file + ".bin";
    row.object = origin + "objects/" + file;
    total += static_cast<std::int64_t>(row.object_size);
    groups.push_back({row});
  }
  std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) {
    return a[0].object_size > b[0].object_size;
  });
  updater.total_bytes = total;
  try {
    fetch_objects(updater, groups, updater.work / "stage-bench");
    std::vector<fs::path> staged;
    for (const auto& group : groups)
      staged.push_back(updater.path(updater.work / "stage-bench", group[0].path));
    sync_paths(staged, WORKERS);
  } catch (const std::exception& failure) {
    std::cerr << "fetch_objects failed: " << failure.what() << '\n';
    return 1;
  }
  return 0;
}

int main_with(const std::vector<std::string>& args) {
  if (args.size() == 5 && args[0] == "--pallion-child") {
    return pallion_child(args[1], args[2], args[3], args[4]);
  }
  int small = 5000, large = 200, repeat = 1;
  read_int_options(args, {{"--small", &small}, {"--large", &large}, {"--repeat", &repeat}});
  repeat = std::max(1, repeat);
  TempFolder root;
  Run run;
  run.root = root.path();
  run.objects = root.path() / "origin" / "objects";
  fs::create_directories(run.objects);
  run.ca = testbench::Certificates::shared().ca_pem.string();
  testbench::NginxOrigin::Options served;
  served.origin_dir = root.path() / "origin";
  testbench::NginxOrigin nginx(served);
  run.nginx = &nginx;
  bool met = true;
  if (small > 0) met &= bench_set(run, {"small", small, 4 << 10, 64 << 10}, repeat);
  if (large > 0) met &= bench_set(run, {"large", large, 1 << 20, 4 << 20}, repeat);
  return met ? 0 : 1;
}

}  // namespace
}  // namespace pallion::bench

int main(int argc, char** argv) {
  return pallion::bench::bench_main("fetch_objects_bench", argc, argv, pallion::bench::main_with);
}
