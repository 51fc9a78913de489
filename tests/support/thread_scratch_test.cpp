// A thread's scratch buffers: kept between calls, one per use, one per thread.
#include "support/thread_scratch.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace pallion {
namespace {

// Empty types that serve as template arguments only; each one selects a separate buffer.
struct FirstUse {};
struct SecondUse {};

TEST(ThreadScratch, KeepsItsBytesAcrossCallsAndGrowsWithoutLosingThem) {
  const auto first = thread_scratch<FirstUse>(16);
  std::memcpy(first.data(), "kept across call", 16);
  // Asking for fewer bytes shortens the view and leaves the buffer where it is.
  const auto again = thread_scratch<FirstUse>(8);
  EXPECT_EQ(again.data(), first.data());
  EXPECT_EQ(again.size(), 8u);
  // Growing may move the buffer, so the old content is checked through `grown` and not through
  // `first`.
  const auto grown = thread_scratch<FirstUse>(1 << 20);
  EXPECT_EQ(grown.size(), std::size_t{1} << 20);
  EXPECT_EQ(std::memcmp(grown.data(), "kept across call", 16), 0);
}

TEST(ThreadScratch, EachUseAndEachThreadHasItsOwnBuffer) {
  const char* first = thread_scratch<FirstUse>(64).data();
  const char* second = thread_scratch<SecondUse>(64).data();
  EXPECT_NE(first, second);
  const char* elsewhere = nullptr;
  // Only the address is compared, because the buffer may be gone once its thread has ended.
  std::thread([&elsewhere] { elsewhere = thread_scratch<FirstUse>(64).data(); }).join();
  EXPECT_NE(elsewhere, first);
}

}  // namespace
}  // namespace pallion
