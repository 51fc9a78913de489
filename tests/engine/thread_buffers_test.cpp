// Each thread's read buffers of an Updater: kept across calls, one set per
// thread and per Updater, and alive until the Updater ends, not the thread.
#include "engine/thread_buffers.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "engine/updater.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

// An Updater that opens no connection: its buffers never need one.
UpdaterOptions local_origin() {
  UpdaterOptions options;
  options.origin = "http://127.0.0.1/updates/";
  return options;
}

class ThreadBuffersTest : public testing::Test {
 protected:
  TempFolder folder_;
  Updater updater_{folder_.path(), local_origin()};
};

TEST_F(ThreadBuffersTest, KeptAcrossCallsAndGrownWithoutLosingTheirBytes) {
  const auto first = room_in(thread_buffers(updater_).download, 16);
  std::memcpy(first.data(), "kept across call", 16);
  const auto again = room_in(thread_buffers(updater_).download, 8);
  EXPECT_EQ(again.data(), first.data());
  EXPECT_EQ(again.size(), 8u);
  const auto grown = room_in(thread_buffers(updater_).download, 1 << 20);
  EXPECT_EQ(grown.size(), std::size_t{1} << 20);
  EXPECT_EQ(std::memcmp(grown.data(), "kept across call", 16), 0);
}

TEST_F(ThreadBuffersTest, EachThreadAndEachUpdaterHasItsOwn) {
  ThreadBuffers& mine = thread_buffers(updater_);
  EXPECT_EQ(&thread_buffers(updater_), &mine);
  EXPECT_NE(room_in(mine.download, 64).data(), room_in(mine.unpack, 64).data());

  const ThreadBuffers* elsewhere = nullptr;
  std::thread([this, &elsewhere] { elsewhere = &thread_buffers(updater_); }).join();
  EXPECT_NE(elsewhere, &mine);

  TempFolder other_folder;
  Updater other(other_folder.path(), local_origin());
  EXPECT_NE(&thread_buffers(other), &mine);
}

// A pool thread ends while the fetch goes on; what it read into its
// buffers must not be freed by the thread's end (under AddressSanitizer a
// read below would be a use after free).
TEST_F(ThreadBuffersTest, OutliveTheThreadThatUsedThem) {
  const char* kept = nullptr;
  std::thread([this, &kept] {
    const auto room = room_in(thread_buffers(updater_).unpack, 4096);
    std::memcpy(room.data(), "written by a thread that ended", 30);
    kept = room.data();
  }).join();
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(std::memcmp(kept, "written by a thread that ended", 30), 0);
}

}  // namespace
}  // namespace pallion
