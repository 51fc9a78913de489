// Rebuilding a changed resource pack: a 200 MB pack of 2000 deflated
// members of which 2% changed, rebuilt by Pallion from the old pack against
// nginx over TLS, side by side with zsync on the same two files (zsync
// speaks plain HTTP only, so it gets an nginx of its own), and with `cp` of
// the pack followed by `sha256sum` of the copy as the floor of any rebuild
// that writes and verifies the whole file.
//
// Goals: bytes downloaded at most 1.01 x the changed members' compressed
// bytes and at most zsync's; rebuild time at most 1.5 x (cp + sha256sum).
// Also printed: the signed recipe's bytes on the wire as it is and as the
// publisher's gzip copy.
//
// Usage: pack_rebuild_bench [--members N] [--size BYTES] [--every K] [--repeat N]
//   (every K-th member changes; the default 50 is 2%)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/pack_rebuild.hpp"
#include "engine/pack_recipe_builder.hpp"
#include "engine/unpack.hpp"
#include "publish/signed_document.hpp"
#include "support/digest.hpp"
#include "support/nginx_origin.hpp"
#include "support/origin.hpp"
#include "support/run_process.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/test_pack.hpp"
#include "support/test_signing.hpp"

namespace pallion::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testbench::PackMember;

constexpr const char* PACK_PATH = "_internal/packs/res.dat";

struct Settings {
  int members = 2000;
  std::size_t size = 131072;  // content bytes; deflates to about 100 KB
  int every = 50;
  int repeat = 2;
};

// Game data that deflate shrinks only a little (64 symbols, no repeats), so
// that the pack holds deflated members of about the size it has on disk.
std::string content_of(int index, unsigned edition, std::size_t size) {
  std::mt19937_64 random(static_cast<std::uint64_t>(index) * 7919 + edition * 104729 + 1);
  static const char symbols[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+/";
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; i += 8) {
    std::uint64_t word = random();
    for (std::size_t k = i; k < std::min(size, i + 8); ++k, word >>= 8)
      bytes[k] = symbols[word & 63];
  }
  return bytes;
}

PackMember member(int index, unsigned edition, std::size_t size) {
  char name[32];
  std::snprintf(name, sizeof name, "res/%05d.bin", index);
  PackMember m{.name = name, .content = content_of(index, edition, size)};
  m.stored = testbench::stored_data(m);
  return m;
}

double seconds_since(Clock::time_point began) {
  return std::chrono::duration<double>(Clock::now() - began).count();
}

double timed(const std::vector<std::string>& command) {
  const auto began = Clock::now();
  ProcessResult result = run_process(command);
  if (result.exit_code != 0) throw std::runtime_error(command[0] + " failed: " + result.err);
  return seconds_since(began);
}

std::uint64_t pack_bytes(const testbench::NginxOrigin& nginx) {
  std::uint64_t bytes = 0;
  for (const auto& served : nginx.served())
    if (served.uri == "/updates/packs/new.dat") bytes += served.body_bytes;
  return bytes;
}

std::uint64_t recipe_bytes(const testbench::NginxOrigin& nginx) {
  std::uint64_t bytes = 0;
  for (const auto& served : nginx.served())
    if (served.uri == "/updates/recipes/new.json") bytes += served.body_bytes;
  return bytes;
}

struct Scene {
  TempFolder root;
  fs::path origin() const { return root.path() / "origin"; }
  fs::path install() const { return root.path() / "install"; }
  fs::path old_pack() const { return install() / PACK_PATH; }
  fs::path new_pack() const { return origin() / "packs" / "new.dat"; }
  fs::path recipe_file() const { return origin() / "recipes" / "new.json"; }
  std::string recipe;  // the signed recipe as published
  std::uint64_t changed_bytes = 0;
  int changed = 0;
  ReleaseRow row;
};

void make_packs(Scene& scene, const Settings& settings, const testbench::TestKey& key,
                const std::string& origin_url) {
  const auto began = Clock::now();
  std::vector<PackMember> members;
  for (int i = 0; i < settings.members; ++i) members.push_back(member(i, 1, settings.size));
  testbench::write_file_bytes(scene.old_pack(), testbench::make_pack(members));
  for (int i = 0; i < settings.members; i += settings.every) {
    members[i] = member(i, 2, settings.size);
    scene.changed_bytes += members[i].stored.size();
    ++scene.changed;
  }
  const std::string pack = testbench::make_pack(members);
  testbench::write_file_bytes(scene.new_pack(), pack);
  const Json recipe = build_recipe(scene.new_pack(), origin_url + "packs/new.dat");
  scene.recipe = testbench::sign_envelope(key, compact_json(recipe));
  testbench::write_file_bytes(scene.recipe_file(), scene.recipe);
  scene.row = {.path = PACK_PATH,
               .sha256 = sha256_hex(pack),
               .size = pack.size(),
               .pack_patch = origin_url + "recipes/new.json"};
  std::printf(
      "pack: %d deflated members, %.1f MB; %d changed (%.2f MB compressed); made in %.1f s\n",
      settings.members, pack.size() / 1e6, scene.changed, scene.changed_bytes / 1e6,
      seconds_since(began));
}

struct Figures {
  double seconds = 1e9;
  std::uint64_t bytes = 0;   // member bytes the client counted
  std::uint64_t served = 0;  // pack bytes nginx sent
  std::uint64_t recipe = 0;  // recipe bytes nginx sent
};

Figures run_pallion(const Scene& scene, const testbench::NginxOrigin& nginx,
                    const testbench::TestKey& key, int repeat) {
  Figures best;
  for (int round = 0; round < repeat; ++round) {
    nginx.clear_log();
    Updater updater(scene.install(), {.origin = nginx.url("/updates/"),
                                      .key = testbench::raw_public_key(key),
                                      .ca_bundle = testbench::Certificates::shared().ca_pem});
    const fs::path stage = updater.work / "stage-bench";
    const fs::path target = stage / PACK_PATH;
    fs::remove(target);
    const auto began = Clock::now();
    rebuild(updater, scene.row, target, temporary_path(stage, scene.row));
    best.seconds = std::min(best.seconds, seconds_since(began));
    best.bytes = static_cast<std::uint64_t>(updater.downloaded.load());
    best.served = pack_bytes(nginx);
    best.recipe = recipe_bytes(nginx);
    if (digest(target) != scene.row.sha256) throw std::runtime_error("the rebuilt pack differs");
  }
  return best;
}

double run_copy_and_hash(const Scene& scene, int repeat) {
  double best = 1e9;
  const fs::path copy = scene.root.path() / "copy.dat";
  for (int round = 0; round < repeat; ++round) {
    fs::remove(copy);
    best = std::min(best, timed({"cp", scene.old_pack().string(), copy.string()}) +
                              timed({"sha256sum", copy.string()}));
  }
  fs::remove(copy);
  return best;
}

Figures run_zsync(const Scene& scene) {
  const auto made = Clock::now();
  const fs::path control = scene.origin() / "packs" / "new.dat.zsync";
  timed({"zsyncmake", "-u", "new.dat", "-o", control.string(), scene.new_pack().string()});
  std::printf("zsyncmake: %.1f s, control file %.2f MB\n", seconds_since(made),
              fs::file_size(control) / 1e6);
  testbench::NginxOrigin plain({.origin_dir = scene.origin(), .plain_http = true});
  const fs::path out = scene.root.path() / "zsync.dat";
  const auto began = Clock::now();
  ProcessResult result = run_process({"zsync", "-i", scene.old_pack().string(), "-o", out.string(),
                                      plain.url("/updates/packs/new.dat.zsync")},
                                     {.working_folder = scene.root.path()});
  Figures figures{.seconds = seconds_since(began), .served = pack_bytes(plain)};
  std::smatch fetched;
  const std::string said = result.out + result.err;
  if (result.exit_code != 0 || digest(out) != scene.row.sha256)
    throw std::runtime_error("zsync failed: " + said);
  if (std::regex_search(said, fetched, std::regex("fetched ([0-9]+)")))
    figures.bytes = std::stoull(fetched[1]);
  return figures;
}

int run(const Settings& settings) {
  Scene scene;
  const auto key = testbench::make_key();
  testbench::NginxOrigin nginx({.origin_dir = scene.origin()});
  make_packs(scene, settings, key, nginx.url("/updates/"));
  // The recipe as it is, then with the publisher's gzip copy beside it,
  // which nginx (gzip_static) sends in its place.
  const std::uint64_t recipe_plain = run_pallion(scene, nginx, key, 1).recipe;
  testbench::write_file_bytes(publish::gzip_copy_of(scene.recipe_file()),
                              publish::gzip_bytes(scene.recipe));
  const Figures pallion = run_pallion(scene, nginx, key, settings.repeat);
  std::printf("signed recipe: %llu bytes served as it is, %llu as its gzip copy (%.1f%%)\n",
              static_cast<unsigned long long>(recipe_plain),
              static_cast<unsigned long long>(pallion.recipe),
              100.0 * double(pallion.recipe) / double(recipe_plain));
  const double floor = run_copy_and_hash(scene, settings.repeat);
  const Figures zsync = run_zsync(scene);

  const double to_changed = double(pallion.bytes) / double(scene.changed_bytes);
  const double to_zsync = double(pallion.served) / double(zsync.served);
  const double to_floor = pallion.seconds / floor;
  std::printf("  %-22s %10s %14s %14s\n", "", "time", "bytes counted", "nginx sent");
  std::printf("  %-22s %8.2f s %14llu %14llu\n", "Pallion rebuild", pallion.seconds,
              static_cast<unsigned long long>(pallion.bytes),
              static_cast<unsigned long long>(pallion.served));
  std::printf("  %-22s %8.2f s %14llu %14llu\n", "zsync", zsync.seconds,
              static_cast<unsigned long long>(zsync.bytes),
              static_cast<unsigned long long>(zsync.served));
  std::printf("  %-22s %8.2f s\n", "cp + sha256sum", floor);
  std::printf("  changed members' compressed bytes: %llu\n",
              static_cast<unsigned long long>(scene.changed_bytes));
  const bool met = to_changed <= 1.01 && pallion.served <= zsync.served && to_floor <= 1.5;
  std::printf(
      "  Pallion/changed bytes %.4f (goal <= 1.01), Pallion/zsync bytes %.3f (goal <= 1.0), "
      "Pallion/(cp + sha256sum) time %.2f (goal <= 1.5): %s\n",
      to_changed, to_zsync, to_floor, met ? "goal met" : "GOAL MISSED");
  return met ? 0 : 1;
}

}  // namespace
}  // namespace pallion::bench

int main(int argc, char** argv) {
  pallion::bench::Settings settings;
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
      const auto value = std::stoull(args[i + 1]);
      if (args[i] == "--members")
        settings.members = static_cast<int>(value);
      else if (args[i] == "--size")
        settings.size = value;
      else if (args[i] == "--every")
        settings.every = std::max(1, static_cast<int>(value));
      else if (args[i] == "--repeat")
        settings.repeat = std::max(1, static_cast<int>(value));
      else
        throw std::invalid_argument("unknown option " + args[i]);
    }
    return pallion::bench::run(settings);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "pack_rebuild_bench: %s\n", failure.what());
    return 2;
  }
}
