/*
 * Checks how a raw request target and a Range header are read, with plain function calls and no
 * server. Tables of inputs go through decode_target and read_range, and each row is named by
 * SCOPED_TRACE so that a failure shows its input. A refused target yields no path and status 400,
 * while a range has three outcomes: a part, the whole body, or unsatisfiable.
 */
#include "support/origin_request.hpp"

#include <gtest/gtest.h>

namespace pallion::testbench {
namespace {

struct TargetCase {
  const char* target;
  const char* relative;  // nullptr when refused
};

TEST(OriginRequest, DecodeTarget_KeepsInsideFolderOrRefuses) {
  // The query and fragment go before the path is judged, so "/a?x=../../etc" is accepted as "a".
  // Empty and "." segments vanish, but ".." is refused even where it would stay inside, as in
  // "/a/../b".
  const TargetCase cases[] = {
      {"/", ""},
      {"/a.txt", "a.txt"},
      {"/updates/launcher/latest.json", "updates/launcher/latest.json"},
      {"/a%20b.txt", "a b.txt"},
      {"/a/./b", "a/b"},
      {"//a//b", "a/b"},
      {"/a?x=../../etc", "a"},
      {"/a#..", "a"},
      {"/..", nullptr},
      {"/a/../b", nullptr},
      {"/a/%2e%2e/b", nullptr},
      {"/a/%2E%2e", nullptr},
      {"/%2e%2e%2fsecret", nullptr},  // a decoded slash may not build a ".." path
      {"/a%2Fb", nullptr},
      {"/a%00b", nullptr},
      {"/a%zz", nullptr},
      {"/a%4", nullptr},
      {"a.txt", nullptr},
      {"", nullptr},
      {"http://host/a", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    TargetPath decoded = decode_target(c.target);
    if (c.relative) {
      // ASSERT rather than EXPECT: the next line dereferences the optional, which must not happen
      // when it is empty.
      ASSERT_TRUE(decoded.relative.has_value());
      EXPECT_EQ(decoded.relative->generic_string(), c.relative);
    } else {
      EXPECT_FALSE(decoded.relative.has_value());
      EXPECT_EQ(decoded.refusal, 400);
    }
  }
}

struct RangeCase {
  const char* header;
  std::uint64_t total;
  RangeAsk::Kind kind;
  // Both ends are inclusive, and they are compared only when kind is PART; other rows hold zeros
  // as filler.
  std::uint64_t first, last;
};

TEST(OriginRequest, ReadRange_FollowsByteRangeRules) {
  using K = RangeAsk::Kind;
  // With 10 bytes, "bytes=-3" means the last three, 7 to 9, and "bytes=-30" is clamped to 0 to 9.
  // A malformed or multiple range falls back to WHOLE, as does 18446744073709551616, which is 2^64
  // and one too large for the 64-bit type.
  const RangeCase cases[] = {
      {"bytes=0-9", 10, K::PART, 0, 9},
      {"bytes=2-5", 10, K::PART, 2, 5},
      {"bytes=7-", 10, K::PART, 7, 9},
      {"bytes=8-100", 10, K::PART, 8, 9},
      {"bytes=9-9", 10, K::PART, 9, 9},
      {"bytes=-3", 10, K::PART, 7, 9},
      {"bytes=-30", 10, K::PART, 0, 9},
      {"bytes=10-", 10, K::UNSATISFIABLE, 0, 0},
      {"bytes=10-20", 10, K::UNSATISFIABLE, 0, 0},
      {"bytes=0-", 0, K::UNSATISFIABLE, 0, 0},
      {"bytes=-0", 10, K::UNSATISFIABLE, 0, 0},
      {"bytes=5-2", 10, K::WHOLE, 0, 0},
      {"bytes=0-1,4-5", 10, K::WHOLE, 0, 0},
      {"bytes=a-b", 10, K::WHOLE, 0, 0},
      {"bytes=1", 10, K::WHOLE, 0, 0},
      {"bytes= 1-2", 10, K::WHOLE, 0, 0},
      {"items=1-2", 10, K::WHOLE, 0, 0},
      {"bytes=-", 10, K::WHOLE, 0, 0},
      {"bytes=18446744073709551616-", 10, K::WHOLE, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    RangeAsk range = read_range(c.header, c.total);
    EXPECT_EQ(range.kind, c.kind);
    if (c.kind == K::PART) {
      EXPECT_EQ(range.first, c.first);
      EXPECT_EQ(range.last, c.last);
    }
  }
}

TEST(OriginRequest, TargetPathText_DropsQueryAndFragment) {
  EXPECT_EQ(target_path_text("/a/b?x=1#y"), "/a/b");
  // A "?" after "#" belongs to the fragment, so the cut is at whichever mark comes first.
  EXPECT_EQ(target_path_text("/a#y?x"), "/a");
  EXPECT_EQ(target_path_text("/a"), "/a");
}

}  // namespace
}  // namespace pallion::testbench
