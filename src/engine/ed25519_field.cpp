/*
 * Keeps values modulo 2^255 - 19 as five 51-bit limbs whose spare high bits let a whole sum or
 * product be formed before any carry. Sums and differences finish in carried, products and squares
 * in carried_wide, and both restore the limb bound the next operation counts on. One element can
 * have several limb patterns, so equality, zero and parity tests go through the canonical bytes of
 * to_bytes. Inversion and pow_p58 share one fixed chain of squarings, while power walks an
 * arbitrary exponent bit by bit.
 */
#include "engine/ed25519_field.hpp"

namespace pallion::ed25519 {
namespace {

// GCC and Clang on 64-bit targets give a 64 x 64 -> 128-bit product this way.
__extension__ typedef unsigned __int128 u128;
constexpr std::uint64_t MASK = (std::uint64_t{1} << 51) - 1;

// Moves each limb's excess into the next one and the top limb's excess,
// times 19 (2^255 = 19 modulo p), into the lowest. Works for limbs below
// 2^63 and leaves them all below 2^52.
Field carried(Field f) {
  auto& l = f.limb;
  // The carry must run upwards, because each limb takes in the excess from below before its own is
  // read. Limb 0 is not carried again: the top excess is at most 2^12, so it gains less than 2^17
  // and stays below 2^52.
  for (int i = 0; i < 4; ++i) {
    l[i + 1] += l[i] >> 51;
    l[i] &= MASK;
  }
  const std::uint64_t top = l[4] >> 51;
  l[4] &= MASK;
  l[0] += top * 19;
  return f;
}

// Reduces five 128-bit column sums of a product into a loosely reduced
// element. Each sum is below 2^115, so every carry fits.
Field carried_wide(std::array<u128, 5> r) {
  Field f;
  for (int i = 0; i < 4; ++i) {
    r[i + 1] += r[i] >> 51;
    f.limb[i] = static_cast<std::uint64_t>(r[i]) & MASK;
  }
  f.limb[4] = static_cast<std::uint64_t>(r[4]) & MASK;
  // At the stated bound the top carry times 19 can pass 64 bits, so this step stays in 128 bits
  // and hands what remains above bit 51 to limb 1.
  const u128 low = static_cast<u128>(f.limb[0]) + (r[4] >> 51) * 19;
  f.limb[0] = static_cast<std::uint64_t>(low) & MASK;
  f.limb[1] += static_cast<std::uint64_t>(low >> 51);
  return f;
}

std::uint64_t load_le64(std::span<const std::uint8_t, 32> bytes, int offset) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | bytes[offset + i];
  return value;
}

}  // namespace

Field Field::from_integer(std::uint64_t value) {
  Field f;
  f.limb[0] = value & MASK;
  f.limb[1] = value >> 51;
  return f;
}

Field Field::from_bytes(std::span<const std::uint8_t, 32> bytes) {
  const std::uint64_t w0 = load_le64(bytes, 0), w1 = load_le64(bytes, 8);
  const std::uint64_t w2 = load_le64(bytes, 16), w3 = load_le64(bytes, 24);
  Field f;
  // Limb i starts at bit 51 * i. Limb 1, for example, takes the top 13 bits of w0 and the low 38
  // bits of w1, hence the shifts by 51 and 13.
  f.limb[0] = w0 & MASK;
  f.limb[1] = ((w0 >> 51) | (w1 << 13)) & MASK;
  f.limb[2] = ((w1 >> 38) | (w2 << 26)) & MASK;
  f.limb[3] = ((w2 >> 25) | (w3 << 39)) & MASK;
  f.limb[4] = (w3 >> 12) & MASK;  // drops bit 255
  return f;
}

Bytes32 Field::to_bytes() const {
  // Two carries bring the value below 2^255 + 2^14 < 2p; then subtracting p
  // once when value + 19 reaches 2^255 gives the canonical residue.
  Field f = carried(carried(*this));
  auto& l = f.limb;
  // q becomes 1 exactly when value + 19 carries out of bit 255, that is when the value is p or
  // more. For p itself, limb 0 is 2^51 - 19, the added 19 carries through the four full limbs, and
  // the result is zero.
  std::uint64_t q = (l[0] + 19) >> 51;
  for (int i = 1; i < 5; ++i) q = (l[i] + q) >> 51;
  l[0] += 19 * q;
  for (int i = 0; i < 4; ++i) {
    l[i + 1] += l[i] >> 51;
    l[i] &= MASK;
  }
  // Dropping the carry out of the top limb subtracts 2^255, which with the 19 added above amounts
  // to subtracting p.
  l[4] &= MASK;
  const std::uint64_t words[4] = {l[0] | (l[1] << 51), (l[1] >> 13) | (l[2] << 38),
                                  (l[2] >> 26) | (l[3] << 25), (l[3] >> 39) | (l[4] << 12)};
  Bytes32 out;
  for (int i = 0; i < 32; ++i) out[i] = static_cast<std::uint8_t>(words[i / 8] >> (8 * (i % 8)));
  return out;
}

bool Field::is_zero() const {
  const Bytes32 bytes = to_bytes();
  for (std::uint8_t b : bytes)
    if (b != 0) return false;
  return true;
}

bool Field::is_odd() const {
  return (to_bytes()[0] & 1) != 0;
}

// Limbs can't be compared directly, since zero may be held as five zero limbs or as the limbs of
// p.
bool operator==(const Field& a, const Field& b) {
  return a.to_bytes() == b.to_bytes();
}

Field operator+(const Field& a, const Field& b) {
  Field f;
  for (int i = 0; i < 5; ++i) f.limb[i] = a.limb[i] + b.limb[i];
  return carried(f);
}

Field operator-(const Field& a, const Field& b) {
  // Adding 2p (limbs 2^52 - 38 and 2^52 - 2) keeps every limb non-negative,
  // since b's limbs stay below 2^52 - 38.
  constexpr std::uint64_t TWO_P0 = (std::uint64_t{1} << 52) - 38;
  constexpr std::uint64_t TWO_P = (std::uint64_t{1} << 52) - 2;
  Field f;
  f.limb[0] = a.limb[0] + TWO_P0 - b.limb[0];
  for (int i = 1; i < 5; ++i) f.limb[i] = a.limb[i] + TWO_P - b.limb[i];
  return carried(f);
}

// Negating zero gives 2p, which the carry turns into the limbs of p, still zero in the field.
Field operator-(const Field& a) {
  return Field{} - a;
}

Field operator*(const Field& a, const Field& b) {
  const auto& x = a.limb;
  const auto& y = b.limb;
  // A product of limbs i and j has weight 2^(51(i + j)). From i + j = 5 on it wraps round to
  // column i + j - 5 with a factor of 19, so x[1] * y[4] lands in column 0. Limbs below 2^52 keep
  // these multiples within 64 bits.
  const std::uint64_t y1 = y[1] * 19, y2 = y[2] * 19, y3 = y[3] * 19, y4 = y[4] * 19;
  auto m = [](std::uint64_t u, std::uint64_t v) { return static_cast<u128>(u) * v; };
  return carried_wide({
      m(x[0], y[0]) + m(x[1], y4) + m(x[2], y3) + m(x[3], y2) + m(x[4], y1),
      m(x[0], y[1]) + m(x[1], y[0]) + m(x[2], y4) + m(x[3], y3) + m(x[4], y2),
      m(x[0], y[2]) + m(x[1], y[1]) + m(x[2], y[0]) + m(x[3], y4) + m(x[4], y3),
      m(x[0], y[3]) + m(x[1], y[2]) + m(x[2], y[1]) + m(x[3], y[0]) + m(x[4], y4),
      m(x[0], y[4]) + m(x[1], y[3]) + m(x[2], y[2]) + m(x[3], y[1]) + m(x[4], y[0]),
  });
}

Field square(const Field& a) {
  const auto& x = a.limb;
  // Equal cross products are computed once and doubled: x[2] * x[3] occurs twice and wraps, giving
  // the factor 38, while x[3] * x[3] occurs once and takes 19.
  const std::uint64_t d0 = x[0] * 2, d1 = x[1] * 2;
  const std::uint64_t x3_19 = x[3] * 19, x4_19 = x[4] * 19;
  const std::uint64_t x3_38 = x3_19 * 2, x4_38 = x4_19 * 2;
  auto m = [](std::uint64_t u, std::uint64_t v) { return static_cast<u128>(u) * v; };
  return carried_wide({
      m(x[0], x[0]) + m(x[1], x4_38) + m(x[2], x3_38),
      m(d0, x[1]) + m(x[2], x4_38) + m(x[3], x3_19),
      m(d0, x[2]) + m(x[1], x[1]) + m(x[3], x4_38),
      m(d0, x[3]) + m(d1, x[2]) + m(x[4], x4_19),
      m(d0, x[4]) + m(d1, x[3]) + m(x[2], x[2]),
  });
}

Field square_times(const Field& a, int count) {
  Field f = a;
  for (int i = 0; i < count; ++i) f = square(f);
  return f;
}

namespace {

// a^(2^250 - 1), together with a^11 which both exponent chains reuse.
struct Chain {
  Field pow_2_250_1;
  Field pow_11;
};

Chain chain_2_250_1(const Field& a) {
  const Field a2 = square(a);
  const Field a9 = square_times(a2, 2) * a;
  const Field a11 = a9 * a2;
  // The exponent is 2 * 11 + 9 = 31. From here, squaring m times and multiplying by the power for
  // 2^m - 1 appends m one bits: 31 * 32 + 31 = 1023 = 2^10 - 1.
  const Field e5 = square(a11) * a9;  // 2^5 - 1
  const Field e10 = square_times(e5, 5) * e5;
  const Field e20 = square_times(e10, 10) * e10;
  const Field e40 = square_times(e20, 20) * e20;
  const Field e50 = square_times(e40, 10) * e10;
  const Field e100 = square_times(e50, 50) * e50;
  const Field e200 = square_times(e100, 100) * e100;
  return {square_times(e200, 50) * e50, a11};
}

}  // namespace

Field invert(const Field& a) {
  const Chain c = chain_2_250_1(a);
  return square_times(c.pow_2_250_1, 5) * c.pow_11;  // 2^255 - 32 + 11 = p - 2
}

Field pow_p58(const Field& a) {
  const Chain c = chain_2_250_1(a);
  return square_times(c.pow_2_250_1, 2) * a;  // 2^252 - 4 + 1 = (p - 5) / 8
}

Field power(const Field& a, const Bytes32& exponent) {
  Field result = Field::from_integer(1);
  // Goes from the highest bit down, so each squaring doubles the exponent gathered so far;
  // exponent 5 (binary 101) gives a, a^2, then a^4 * a.
  for (int bit = 255; bit >= 0; --bit) {
    result = square(result);
    if ((exponent[bit / 8] >> (bit % 8)) & 1) result = result * a;
  }
  return result;
}

}  // namespace pallion::ed25519
