#include "engine/ed25519_scalar.hpp"

#include <bit>

namespace pallion::ed25519 {
namespace {

// GCC and Clang on 64-bit targets give a 64 x 64 -> 128-bit product this way.
__extension__ typedef unsigned __int128 u128;
using Wide = std::array<std::uint64_t, 5>;

// L's words, little-endian; L - 2^252 below 2^125 fits in the low two.
constexpr std::array<std::uint64_t, 4> ORDER = {0x5812631a5cf5d3ed, 0x14def9dea2f79cd6, 0,
                                                0x1000000000000000};
constexpr std::array<std::uint64_t, 2> ORDER_LOW = {ORDER[0], ORDER[1]};

bool less_than_order(const std::array<std::uint64_t, 4>& value) {
  for (int i = 3; i >= 0; --i) {
    if (value[i] != ORDER[i]) return value[i] < ORDER[i];
  }
  return false;
}

// a - b for a >= b, over five words.
Wide subtract(const Wide& a, const Wide& b) {
  Wide out{};
  std::uint64_t borrow = 0;
  for (int i = 0; i < 5; ++i) {
    const u128 difference = static_cast<u128>(a[i]) - b[i] - borrow;
    out[i] = static_cast<std::uint64_t>(difference);
    borrow = static_cast<std::uint64_t>(difference >> 64) & 1;
  }
  return out;
}

bool less(const Wide& a, const Wide& b) {
  for (int i = 4; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] < b[i];
  }
  return false;
}

// (r * 256 + byte) modulo L for r below L. With t = r * 256 + byte and
// q = t >> 252, t - q L = (t mod 2^252) - q (L - 2^252), which lies between
// -L and 2^252, so one conditional addition of L finishes it.
Wide shift_in_byte(const Wide& r, std::uint8_t byte) {
  Wide t{};
  t[0] = (r[0] << 8) | byte;
  for (int i = 1; i < 5; ++i) t[i] = (r[i] << 8) | (r[i - 1] >> 56);
  const std::uint64_t q = (t[3] >> 60) | (t[4] << 4);
  t[3] &= 0x0fffffffffffffff;
  t[4] = 0;
  Wide product{};
  u128 carry = 0;
  for (int i = 0; i < 2; ++i) {
    carry += static_cast<u128>(ORDER_LOW[i]) * q;
    product[i] = static_cast<std::uint64_t>(carry);
    carry >>= 64;
  }
  product[2] = static_cast<std::uint64_t>(carry);
  if (!less(t, product)) return subtract(t, product);
  const Wide order = {ORDER[0], ORDER[1], ORDER[2], ORDER[3], 0};
  Wide sum{};
  std::uint64_t c = 0;
  for (int i = 0; i < 5; ++i) {
    const u128 s = static_cast<u128>(t[i]) + order[i] + c;
    sum[i] = static_cast<std::uint64_t>(s);
    c = static_cast<std::uint64_t>(s >> 64);
  }
  return subtract(sum, product);
}

std::array<std::uint64_t, 4> load_words(std::span<const std::uint8_t, 32> bytes) {
  std::array<std::uint64_t, 4> words{};
  for (int i = 31; i >= 0; --i) words[i / 8] = (words[i / 8] << 8) | bytes[i];
  return words;
}

}  // namespace

int Scalar::bit_length() const {
  for (int i = 3; i >= 0; --i) {
    if (limb[i] != 0) return 64 * i + std::bit_width(limb[i]);
  }
  return 0;
}

std::optional<Scalar> canonical_scalar(std::span<const std::uint8_t, 32> bytes) {
  const std::array<std::uint64_t, 4> words = load_words(bytes);
  if (!less_than_order(words)) return std::nullopt;
  return Scalar{words};
}

Scalar reduce_wide(std::span<const std::uint8_t, 64> bytes) {
  Wide r{};
  for (int i = 63; i >= 0; --i) r = shift_in_byte(r, bytes[i]);
  return Scalar{{r[0], r[1], r[2], r[3]}};
}

}  // namespace pallion::ed25519
