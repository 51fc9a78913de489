#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// Integers modulo L = 2^252 + 27742317777372353535851937790883648493, the
// order of the Ed25519 base point, as far as a verifier needs them: the
// range test of a signature's S and the reduction of a 64-byte hash.
//
// Scalars are plain values; any thread may use its own.
namespace pallion::ed25519 {

struct Scalar {
  std::array<std::uint64_t, 4> limb{};  // little-endian 64-bit words, value below L

  bool bit(int index) const { return (limb[index / 64] >> (index % 64)) & 1; }
  // One more than the index of the highest set bit; 0 for zero.
  int bit_length() const;
};

// The 32 little-endian bytes as a scalar, or nothing when they are L or more:
// a signature's S is never reduced.
std::optional<Scalar> canonical_scalar(std::span<const std::uint8_t, 32> bytes);
// The 64 little-endian bytes (a SHA-512 digest) reduced modulo L.
Scalar reduce_wide(std::span<const std::uint8_t, 64> bytes);

}  // namespace pallion::ed25519
