// The shared download rate limit on a substitute clock, and on real
// downloads from the workbench origin.
#include "engine/rate_limit.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

#include "engine/download.hpp"
#include "engine/update_error.hpp"
#include "engine/updater.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/test_signing.hpp"

namespace pallion {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

// A clock that moves only when someone sleeps on it.
struct FakeTime {
  Time now = Time{} + 1000s;
  RateTiming timing() {
    return {.now = [this] { return now; },
            .sleep = [this](std::chrono::nanoseconds span) { now += span; }};
  }
};

TEST(RateLimit, PieceIsAHundredthOfASecond) {
  EXPECT_EQ(RateLimit(1048576).piece(), 10485u);
  EXPECT_EQ(RateLimit(16384).piece(), 163u);
  EXPECT_EQ(RateLimit(5).piece(), 1u);
}

TEST(RateLimit, GrantsFollowOneScheduleAtTheLimit) {
  FakeTime time;
  RateLimit limit(100000, time.timing());
  CancelFlag cancel;
  const Time start = time.now;
  std::uint64_t granted = 0;
  // Asking for more than a piece gets a piece; over ten seconds of grants
  // the clock moves by the bytes' worth at the limit, give or take a piece.
  while (granted < 1000000) granted += limit.acquire(1 << 20, cancel).bytes;
  EXPECT_EQ(granted, 1000000u);
  const double seconds = std::chrono::duration<double>(time.now - start).count();
  EXPECT_NEAR(seconds, 10.0, 0.01 + 1e-9);
}

TEST(RateLimit, NoSecondHoldsMoreThanTheLimitAndAPiece) {
  FakeTime time;
  RateLimit limit(200000, time.timing());
  CancelFlag cancel;
  // Reads of varied sizes, some of which come back short.
  std::vector<std::pair<Time, std::size_t>> reads;
  for (int i = 0; i < 2000; ++i) {
    const RateGrant grant = limit.acquire(1000 + (i * 7919) % 20000, cancel);
    const std::size_t used = i % 3 == 0 ? grant.bytes / 2 : grant.bytes;
    limit.refund(grant, grant.bytes - used);
    reads.emplace_back(time.now, used);
  }
  std::size_t worst = 0;
  for (std::size_t first = 0; first < reads.size(); ++first) {
    std::size_t sum = 0;
    for (std::size_t i = first; i < reads.size() && reads[i].first < reads[first].first + 1s; ++i)
      sum += reads[i].second;
    worst = std::max(worst, sum);
  }
  EXPECT_LE(worst, 200000u + limit.piece());
  EXPECT_GE(worst, 190000u);  // and the limit is used, not wasted
}

TEST(RateLimit, RefundOnlyWhileNoLaterGrantWasMade) {
  FakeTime time;
  RateLimit limit(100000, time.timing());
  CancelFlag cancel;
  const Time start = time.now;
  // The latest grant gives its time back: the next one starts at once.
  const RateGrant first = limit.acquire(1000, cancel);
  limit.refund(first, 1000);
  limit.acquire(1000, cancel);
  EXPECT_EQ(time.now, start);
  // An older grant cannot: the grant after it keeps its place, and so the
  // one after that waits for both.
  const RateGrant older = limit.acquire(1000, cancel);
  limit.acquire(1000, cancel);
  limit.refund(older, 1000);
  limit.acquire(1000, cancel);
  EXPECT_EQ(time.now - start, 30ms);
}

TEST(RateLimit, IdleTimeIsNotSavedForABurst) {
  FakeTime time;
  RateLimit limit(100000, time.timing());
  CancelFlag cancel;
  limit.acquire(5000, cancel);
  time.now += 60s;
  const Time resumed = time.now;
  for (int i = 0; i < 100; ++i) limit.acquire(1000, cancel);
  EXPECT_GE(time.now - resumed, 950ms);
}

TEST(RateLimit, CancelEndsTheWait) {
  FakeTime time;
  CancelFlag cancel;
  RateTiming timing = time.timing();
  timing.sleep = [&](std::chrono::nanoseconds span) {
    time.now += span;
    cancel.set();
  };
  RateLimit limit(16384, timing);
  limit.acquire(163, cancel);
  EXPECT_THROW(limit.acquire(163, cancel), Cancelled);
}

TEST(RateLimit, SixRealDownloadsShareOneLimit_AndEachArrivesWhole) {
  TempFolder served, install;
  const std::string blob(400000, 'x');
  std::filesystem::create_directories(served.path() / "updates");
  std::ofstream(served.path() / "updates" / "blob", std::ios::binary) << blob;
  testbench::Origin origin({.root = served.path()});
  UpdaterOptions options;
  options.origin = origin.url("/updates/");
  options.key = testbench::raw_public_key(testbench::make_key());
  options.ca_bundle = testbench::Certificates::shared().ca_pem;
  options.proxy = net::ProxySettings{};
  options.rate_limit = 4 << 20;
  Updater updater(install.path(), std::move(options));
  ASSERT_TRUE(updater.rate_limit);
  std::vector<std::jthread> threads;
  for (int i = 0; i < 6; ++i) {
    threads.emplace_back([&, i] {
      download(updater, origin.url("/updates/blob"), 0, blob.size(),
               install.path() / ("part" + std::to_string(i)), "blob");
    });
  }
  threads.clear();
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(std::filesystem::file_size(install.path() / ("part" + std::to_string(i))),
              blob.size());
  EXPECT_EQ(updater.downloaded.load(), 6 * static_cast<std::int64_t>(blob.size()));
}

TEST(RateLimit, NoneByDefault) {
  TempFolder install;
  Updater updater(install.path(), {.key = testbench::raw_public_key(testbench::make_key())});
  EXPECT_FALSE(updater.rate_limit);
}

}  // namespace
}  // namespace pallion
