#include "support/base64.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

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
    std::string buffer(text);
    EXPECT_THROW(base64_decode_into(buffer, buffer.data()), InvalidBase64);
  }
}

// A document's payload decodes over its own text: the bytes must come out
// as a separate decoding gives them, wherever the text starts in the buffer.
TEST(Base64, DecodesOverItsOwnText) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  for (const std::string& plain :
       {std::string(), std::string("f"), std::string("fo"), all, all + "x", all + "xy"}) {
    for (std::size_t offset : {0u, 1u, 2u, 3u, 12u}) {
      SCOPED_TRACE(std::to_string(plain.size()) + " bytes at " + std::to_string(offset));
      std::string buffer = std::string(offset, '{') + base64_encode(plain) + "\"}";
      const std::string_view text(buffer.data() + offset, buffer.size() - offset - 2);
      const std::size_t written = base64_decode_into(text, buffer.data());
      EXPECT_EQ(buffer.substr(0, written), plain);
    }
  }
}

}  // namespace
}  // namespace pallion
