// The publisher's audit reads every published byte; its memory must not
// grow with them. This publishes the same small game twice, once with a
// data file of a few MiB and once with one many times larger (each a stored
// object and a range of the release archive), audits both origins with
// pallion-publish as a child process, and prints the time and peak resident
// set of each run.
//
//   origin_audit_bench [--small-mib N] [--large-mib N]   (defaults 4 and 256)
#include <cstdio>
#include <fstream>
#include <random>

#include "child_measure.hpp"
#include "support/temp_folder.hpp"

namespace pallion::bench {
namespace {

namespace fs = std::filesystem;

const std::string PUBLISH = PALLION_BINARY_DIR "/tools/publish/pallion-publish";

// Bytes that do not compress, written in pieces.
void write_noise(const fs::path& file, std::uint64_t mib) {
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  std::mt19937_64 random(mib);
  std::vector<std::uint64_t> piece(1 << 17);  // 1 MiB
  for (std::uint64_t i = 0; i < mib; ++i) {
    for (auto& word : piece) word = random();
    out.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(piece.size() * 8));
  }
}

void run(const std::vector<std::string>& arguments, const fs::path& output) {
  Measured done = measure(arguments, output);
  if (done.status != 0) throw std::runtime_error(arguments[1] + " failed; see " + output.string());
}

Measured audit_of(const fs::path& root, std::uint64_t mib) {
  const fs::path game = root / "game";
  fs::create_directories(game);
  std::ofstream(game / "PLXClient.exe") << "client";
  write_noise(game / "_internal" / "data" / "big.bin", mib);
  const fs::path key = root / "release.pem";
  run({PUBLISH, "keygen", "--out", key.string()}, root / "keygen.txt");
  std::ifstream printed(root / "keygen.txt");
  std::string hex;
  printed >> hex;
  run({PUBLISH, "release", "--key", key.string(), "--game", game.string(), "--version", "1-0",
       "--sequence", "1", "--origin-url", "https://o.example/updates/", "--out",
       (root / "origin").string(), "--rows", "mixed"},
      root / "release.txt");
  return measure({PUBLISH, "audit", "--origin", (root / "origin").string(), "--public", hex},
                 root / "audit.txt");
}

int main_with(const std::vector<std::string>& args) {
  int small = 4;
  int large = 256;
  read_int_options(args, {{"--small-mib", &small}, {"--large-mib", &large}});
  std::printf(
      "pallion-publish audit of a published origin (one data file, stored object and "
      "archive range)\n");
  std::printf("%-12s %10s %14s %8s\n", "data file", "seconds", "peak RSS", "exit");
  for (int mib : {small, large}) {
    TempFolder root;
    const Measured audit = audit_of(root.path(), std::uint64_t(mib));
    std::printf("%8d MiB %10.2f %10.1f MiB %8d\n", mib, audit.seconds, audit.peak_kib / 1024.0,
                audit.status);
  }
  return 0;
}

}  // namespace
}  // namespace pallion::bench

int main(int argc, char** argv) {
  return pallion::bench::bench_main("origin_audit_bench", argc, argv, pallion::bench::main_with);
}
