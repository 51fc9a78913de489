#include "support/base64.hpp"

#include <gtest/gtest.h>

namespace pallion {
namespace {

TEST(Base64, RoundTripsRfc4648Examples) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (auto [plain, text] : cases) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(base64_encode(plain), text);
    EXPECT_EQ(base64_decode(text), plain);
  }
}

TEST(Base64, DecodesEveryByteValue) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  EXPECT_EQ(base64_decode(base64_encode(all)), all);
  EXPECT_EQ(base64_decode("+/8="), std::string("\xFB\xFF"));
}

TEST(Base64, RefusesEverythingButTheStrictForm) {
  const char* bad[] = {
      "Zg",         // padding missing
      "Zg=",        // padding short
      "Zm9v\n",     // line break
      "Zm9v Zg==",  // space
      "Zm9v\r\n",   // CR LF
      "Zg==Zg==",   // something after the padding
      "Zg===",      // too much padding
      "Z===",       // padding where data must be
      "Zh==",       // non-zero unused bits
      "Zm9=",       // non-zero unused bits
      "Zm-v",       // URL-safe alphabet
      "Zm_v",
      "=Zm9",
      "Zm-vZm9v",                // a wrong character before the last four
      "Zm9vZm9vZ\xC3\xA9vZm9v",  // a byte past ASCII
      "Zm9v=m9vZm9v",            // padding before the end
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_THROW(base64_decode(text), InvalidBase64);
  }
}

}  // namespace
}  // namespace pallion
