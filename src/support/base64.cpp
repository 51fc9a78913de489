/*
 * Converts bytes to Base64 text and back, three bytes to four characters at a time. Both decoders
 * rest on one table built at compile time, which maps a character to its 6-bit value. Decoding
 * runs the bulk through a fast loop that knows no padding, then treats the last quad separately,
 * where padding and leftover bits are checked. Bad input ends in InvalidBase64.
 */
#include "support/base64.hpp"

#include <array>
#include <cstdint>

namespace pallion {
namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> make_values() {
  std::array<int8_t, 256> v{};
  // -1 marks a character outside the alphabet, "=" included, so a misplaced "=" is rejected by the
  // ordinary look-up.
  v.fill(-1);
  for (size_t i = 0; i < ALPHABET.size(); ++i) v[static_cast<uint8_t>(ALPHABET[i])] = int8_t(i);
  return v;
}
constexpr auto VALUES = make_values();

int value_of(char c) {
  // Without the cast a char above 127 could be negative and index before the table.
  int v = VALUES[static_cast<uint8_t>(c)];
  if (v < 0) throw InvalidBase64("invalid Base64 character");
  return v;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  // Rounds up to whole quads: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                 uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) out += ALPHABET[(n >> shift) & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest) {
    // A lone "M" (0x4D) becomes 0x4D0000, whose top two 6-bit groups are 19 and 16: "TQ==".
    uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += ALPHABET[(n >> 18) & 63];
    out += ALPHABET[(n >> 12) & 63];
    out += rest == 2 ? ALPHABET[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Every quad but the last holds no padding; the bulk of a signed document
// (megabytes of it) is decoded here, a table look-up per character.
void decode_whole_quads(std::string_view text, char* to) {
  for (size_t i = 0; i < text.size(); i += 4, to += 3) {
    const int a = VALUES[uint8_t(text[i])], b = VALUES[uint8_t(text[i + 1])],
              c = VALUES[uint8_t(text[i + 2])], d = VALUES[uint8_t(text[i + 3])];
    // The OR is negative exactly when one of the four is -1, so one test covers the quad.
    if ((a | b | c | d) < 0) throw InvalidBase64("invalid Base64 character");
    const uint32_t n = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
    to[0] = char(n >> 16);
    to[1] = char(n >> 8);
    to[2] = char(n);
  }
}

std::size_t base64_decode_into(std::string_view text, char* to) {
  if (text.size() % 4) throw InvalidBase64("Base64 text length is not a multiple of four");
  if (text.empty()) return 0;
  const std::string_view whole = text.substr(0, text.size() - 4);
  const std::string_view quad = text.substr(whole.size());
  decode_whole_quads(whole, to);
  to += whole.size() / 4 * 3;
  const size_t pad = quad[3] == '=' ? (quad[2] == '=' ? 2 : 1) : 0;
  uint32_t n = 0;
  for (size_t k = 0; k < 4; ++k) n = n << 6 | (k < 4 - pad ? uint32_t(value_of(quad[k])) : 0);
  // With two pads only the top 8 bits carry data. "TQ==" gives 0x4D0000 and passes; "TR==" gives
  // 0x4D1000 and is refused.
  if (pad == 2 && (n & 0xFFFF)) throw InvalidBase64("Base64 text with non-zero padding bits");
  if (pad == 1 && (n & 0xFF)) throw InvalidBase64("Base64 text with non-zero padding bits");
  to[0] = char(n >> 16);
  if (pad < 2) to[1] = char(n >> 8);
  if (pad < 1) to[2] = char(n);
  return whole.size() / 4 * 3 + 3 - pad;
}

std::string base64_decode(std::string_view text) {
  std::string out(text.size() / 4 * 3, '\0');
  // The buffer was sized as if there were no padding; this drops the one or two bytes not written.
  out.resize(base64_decode_into(text, out.data()));
  return out;
}

}  // namespace pallion
