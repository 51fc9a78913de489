/*
 * Checks which release keys release_key_problem lets through and the exact text it gives for each
 * refusal. An absent result means that the key may be used; otherwise the result names one
 * problem. The accepted side covers known good keys and then whatever key or keys this build was
 * configured with, so a bad build setting fails here too. The refused side goes from malformed
 * text through encodings of no valid point to points of small order, and its expected texts also
 * fix which problem is named when a key has several.
 */
#include "engine/ed25519_release_key.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/build_settings.hpp"

namespace pallion::ed25519 {
namespace {

TEST(ReleaseKey, AcceptsOrdinaryKeysAndTheDefault) {
  for (const char* hex : {
           "9caf35d4e5200b9482d9f64c7f32a2e1518f60e8dcaf51078611fedf1d7b6708",  // the default
           "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a",  // RFC 8032 TEST 1
           "D75A980182B10AB7D54BFED3C964073A0EE172F3DAA62325AF021A68F707511A",  // upper case
           "5866666666666666666666666666666666666666666666666666666666666666",  // the base point
       }) {
    EXPECT_EQ(release_key_problem(hex), std::nullopt) << hex;
  }
  // Walks the comma-separated setting by cutting the view from the front. The text it points into
  // is not changed.
  std::string_view keys = build::RELEASE_KEY_HEX;  // one key, or two while rotating
  for (;;) {
    const std::size_t comma = keys.find(',');
    // Without a comma, find gives npos and substr takes the whole rest, so the last or only key is
    // checked before the loop ends. A trailing comma would leave an empty key, which is checked as
    // well.
    EXPECT_EQ(release_key_problem(keys.substr(0, comma)), std::nullopt) << "this build's key";
    if (comma == std::string_view::npos) break;
    keys.remove_prefix(comma + 1);
  }
}

// Several rows have more than one problem, and the text shows which is reported first. The bytes
// of p reduce to y = 0, a point of order 4, yet the encoding is named; likewise the x sign is
// named before the small order.
TEST(ReleaseKey, RefusesKeysNoReleaseMayUse) {
  const std::string small =
      "the release key is a point of small order, under which forged "
      "signatures pass";
  const std::string non_canonical_y =
      "the release key is not canonically encoded (its y is not below 2^255 - 19)";
  // At y = 1 and y = -1 the only x is 0, which has no negative, so a set sign bit would be a
  // second spelling of the same point.
  const std::string x_sign =
      "the release key is not canonically encoded (x is 0 but its sign bit is set)";
  // The length rows use valid digits, so only the count is wrong, and the row with g has the right
  // count, so only the digit is. The pairs at the end differ in the sign bit alone, which picks x
  // or -x.
  struct Case {
    const char* what;
    std::string hex;
    std::string problem;
  } cases[] = {
      {"63 digits", std::string(63, '1'), "the release key must be 64 hexadecimal digits"},
      {"65 digits", std::string(65, '1'), "the release key must be 64 hexadecimal digits"},
      {"not hex", std::string(63, '1') + "g", "the release key must be 64 hexadecimal digits"},
      {"y = 2, no x", "0200000000000000000000000000000000000000000000000000000000000000",
       "the release key is not a point of the curve (its y has no x)"},
      {"y = p", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       non_canonical_y},
      {"y = p + 1", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
       non_canonical_y},
      {"y = 2^255 - 1 with the sign bit",
       "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", non_canonical_y},
      {"identity, x sign", "0100000000000000000000000000000000000000000000000000000000000080",
       x_sign},
      {"order 2, x sign", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
       x_sign},
      {"identity", "0100000000000000000000000000000000000000000000000000000000000000", small},
      {"order 2", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", small},
      {"order 4", "0000000000000000000000000000000000000000000000000000000000000000", small},
      {"order 4, odd x", "0000000000000000000000000000000000000000000000000000000000000080", small},
      {"order 8", "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05", small},
      {"order 8", "26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85", small},
      {"order 8", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a", small},
      {"order 8", "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa", small},
  };
  for (const Case& c : cases) {
    // An accepted key yields nullopt, which compares unequal to any string, so a key let through
    // by mistake fails here as surely as a wrong text.
    EXPECT_EQ(release_key_problem(c.hex), c.problem) << c.what << " " << c.hex;
  }
}

}  // namespace
}  // namespace pallion::ed25519
