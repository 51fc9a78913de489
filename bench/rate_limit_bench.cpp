// The shared download rate limit, measured: six downloads at once from the
// workbench origin over TLS on 127.0.0.1, 20 MiB in all, under one limit,
// as the parallel fetch runs them. Every piece that reaches a part file is
// timed; the figures are the achieved rate over the whole transfer and the
// most bytes that landed within any one second.
//
// Goal: the achieved rate and the fullest second both within 10 % of the
// limit.
//
// Usage: rate_limit_bench [LIMIT_BYTES_A_SECOND ...]   (default 1 MiB/s and 4 MiB/s)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/download.hpp"
#include "engine/updater.hpp"
#include "support/digest.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"

namespace pallion::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// RFC 8032's first test key: any valid key will do, nothing is verified.
constexpr const char* ANY_KEY = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
constexpr std::uint64_t TOTAL = 20 << 20;
constexpr int DOWNLOADS = 6;

struct Landing {
  double seconds;
  std::int64_t bytes;  // all downloads together, after this piece
};

struct Figures {
  double achieved = 0;      // bytes a second over the whole transfer
  double worst_second = 0;  // most bytes within any one second
  double worst_start = 0;   // when that second began, from the start
};

Figures measure(const std::vector<Landing>& landings) {
  Figures figures;
  const auto& last = landings.back();
  figures.achieved = static_cast<double>(last.bytes) / last.seconds;
  std::size_t end = 0;
  for (std::size_t start = 0; start < landings.size(); ++start) {
    const std::int64_t before = start == 0 ? 0 : landings[start - 1].bytes;
    while (end + 1 < landings.size() && landings[end + 1].seconds < landings[start].seconds + 1.0)
      ++end;
    const double held = static_cast<double>(landings[end].bytes - before);
    if (held > figures.worst_second) {
      figures.worst_second = held;
      figures.worst_start = landings[start].seconds;
    }
  }
  return figures;
}

bool run(std::int64_t limit, const fs::path& served, testbench::Origin& origin) {
  TempFolder install;
  // Each piece is timed in the download thread that wrote it, right after
  // it reached the part file, by the progress report that follows it.
  std::mutex lock;
  std::vector<Landing> landings;
  std::map<std::string, std::int64_t> done_by_download;
  const auto start = Clock::now();
  UpdaterOptions options;
  options.origin = origin.url("/updates/");
  options.key = *from_hex(ANY_KEY);
  options.ca_bundle = testbench::Certificates::shared().ca_pem;
  options.proxy = net::ProxySettings{};
  options.rate_limit = limit;
  options.progress = [&](const std::string& name, std::int64_t done, std::int64_t) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::lock_guard guard(lock);
    const std::int64_t piece = done - std::exchange(done_by_download[name], done);
    landings.push_back({seconds, (landings.empty() ? 0 : landings.back().bytes) + piece});
  };
  Updater updater(install.path(), std::move(options));
  std::vector<std::jthread> threads;
  for (int i = 0; i < DOWNLOADS; ++i) {
    threads.emplace_back([&, i] {
      const std::string name = "part" + std::to_string(i);
      download(updater, origin.url("/updates/" + name), 0, fs::file_size(served / name),
               install.path() / name, name);
    });
  }
  threads.clear();
  const Figures figures = measure(landings);
  const double mib = 1048576.0;
  const double deviation = (figures.achieved - static_cast<double>(limit)) / limit * 100.0;
  const double piece = static_cast<double>(updater.rate_limit->piece());
  const bool ok =
      std::abs(deviation) <= 10.0 && figures.worst_second <= static_cast<double>(limit) * 1.10;
  std::printf(
      "limit %.2f MiB/s: 20 MiB in %.2f s, achieved %.3f MiB/s (%+.1f %%), largest one-second "
      "window %.3f MiB from %.2f s (%.1f %% of the limit; pieces of %.0f bytes) %s\n",
      limit / mib, landings.back().seconds, figures.achieved / mib, deviation,
      figures.worst_second / mib, figures.worst_start, figures.worst_second / limit * 100.0, piece,
      ok ? "OK" : "OUTSIDE THE GOAL");
  return ok;
}

}  // namespace
}  // namespace pallion::bench

int main(int argc, char** argv) {
  using namespace pallion;
  namespace fs = std::filesystem;
  std::vector<std::int64_t> limits;
  for (int i = 1; i < argc; ++i) limits.push_back(std::stoll(argv[i]));
  if (limits.empty()) limits = {1 << 20, 4 << 20};
  TempFolder served;
  fs::create_directories(served.path() / "updates");
  for (int i = 0; i < bench::DOWNLOADS; ++i) {
    const std::uint64_t size =
        bench::TOTAL / bench::DOWNLOADS + (i == 0 ? bench::TOTAL % bench::DOWNLOADS : 0);
    std::ofstream(served.path() / "updates" / ("part" + std::to_string(i)), std::ios::binary)
        << std::string(size, static_cast<char>('a' + i));
  }
  testbench::Origin origin({.root = served.path()});
  bool ok = true;
  for (std::int64_t limit : limits) ok = bench::run(limit, served.path() / "updates", origin) && ok;
  return ok ? 0 : 1;
}
