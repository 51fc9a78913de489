/*
 * Judges a key in stages, from hex text to bytes, canonical y, curve point and order, and returns
 * the first problem met. decode_point gives no reason for a refusal, so the stages around it tell
 * the cases apart.
 */
#include "engine/ed25519_release_key.hpp"

#include "engine/ed25519_point.hpp"

namespace pallion::ed25519 {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Bytes32> key_bytes(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  Bytes32 bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const int high = hex_value(hex[2 * i]), low = hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return bytes;
}

}  // namespace

std::optional<std::string> release_key_problem(std::string_view hex) {
  const std::optional<Bytes32> bytes = key_bytes(hex);
  if (!bytes) return "the release key must be 64 hexadecimal digits";
  Bytes32 y_only = *bytes;
  // from_bytes ignores the sign bit, so it is cleared here too; otherwise a key with an odd x
  // would fail the comparison.
  y_only[31] &= 0x7f;
  if (Field::from_bytes(y_only).to_bytes() != y_only)
    return "the release key is not canonically encoded (its y is not below 2^255 - 19)";
  const std::optional<Point> point = decode_point(*bytes);
  if (!point) {
    // With y already known to be canonical, only x can be at fault. At y = 1 or -1, y^2 - 1 is 0
    // and so is x, which leaves the sign bit as the cause.
    if (Field::from_bytes(y_only) == Field::from_integer(1) ||
        Field::from_bytes(y_only) == -Field::from_integer(1))
      return "the release key is not canonically encoded (x is 0 but its sign bit is set)";
    return "the release key is not a point of the curve (its y has no x)";
  }
  if (has_small_order(*point))
    return "the release key is a point of small order, under which forged signatures pass";
  return std::nullopt;
}

}  // namespace pallion::ed25519
