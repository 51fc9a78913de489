#pragma once

#include <array>
#include <cstdint>
#include <span>

// Arithmetic modulo p = 2^255 - 19, the field of edwards25519, for the
// self-contained signature verifier. An element is five 51-bit limbs; every
// operation leaves each limb below 2^52 ("loosely reduced"), so that any
// result can feed any other operation without overflow and only the final
// encoding needs a full reduction. The verifier works on public data, so
// nothing here tries to run in constant time.
//
// Elements are plain values: each thread uses its own, and the shared
// constants are never written after their first computation.
namespace pallion::ed25519 {

using Bytes32 = std::array<std::uint8_t, 32>;

struct Field {
  std::array<std::uint64_t, 5> limb{};

  static Field from_integer(std::uint64_t value);
  // Reads 32 little-endian bytes; bit 255 is ignored, and a value from p up
  // to 2^255 - 1 is accepted as it stands (it equals value - p in the field).
  static Field from_bytes(std::span<const std::uint8_t, 32> bytes);
  // The canonical little-endian encoding, below p, with bit 255 clear.
  Bytes32 to_bytes() const;

  bool is_zero() const;
  // The low bit of the canonical value: the "sign" of an x coordinate.
  bool is_odd() const;
};

bool operator==(const Field& a, const Field& b);
Field operator+(const Field& a, const Field& b);
Field operator-(const Field& a, const Field& b);
Field operator-(const Field& a);
Field operator*(const Field& a, const Field& b);
Field square(const Field& a);
// a^(2^count), by repeated squaring.
Field square_times(const Field& a, int count);
// a^-1 by Fermat's rule, a^(p - 2); zero maps to zero.
Field invert(const Field& a);
// a^((p - 5) / 8), the core of the square root used by point decoding.
Field pow_p58(const Field& a);
// a^e for an exponent of 32 little-endian bytes; only for computing
// constants, the hot paths use the fixed chains above.
Field power(const Field& a, const Bytes32& exponent);

}  // namespace pallion::ed25519
