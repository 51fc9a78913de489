/*
 * Checks a signature by recomputing R from S, the hash and the key, then comparing bytes. The
 * constructor decodes the key once and stores its negation, so that verify can form [S]B - [k]A in
 * a single joint pass. Malformed or mismatching signatures raise InvalidSignature, while a failing
 * hash raises a runtime_error, so the two stay distinguishable.
 */
#include "engine/ed25519_verify.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "engine/ed25519_scalar.hpp"

namespace pallion {
namespace {

using namespace ed25519;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Point decode_key(std::string_view raw) {
  const std::optional<Point> point = decode_point(bytes_of(raw));
  if (!point) throw std::invalid_argument("Invalid Ed25519 public key");
  return *point;
}

// Needs at least 32 bytes in raw, because it copies that many without looking at the length.
Bytes32 copy_key(std::string_view raw) {
  Bytes32 out;
  std::copy_n(bytes_of(raw).begin(), out.size(), out.begin());
  return out;
}

// k = SHA-512(R || A || data) modulo L.
Scalar challenge(std::string_view r, const Bytes32& key, std::string_view data) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::array<std::uint8_t, 64> digest{};
  unsigned int size = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha512(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), r.data(), r.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), key.data(), key.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest.data(), &size) != 1 || size != digest.size())
    throw std::runtime_error("SHA-512 is not available");
  return reduce_wide(digest);
}

// [s]B + [k]P by one joint double-and-add over the bits of s and k
// (Straus's method): one doubling per bit and at most one addition, of B,
// P or their precomputed sum.
Point joint_multiple(const Scalar& s, const Scalar& k, const Point& p) {
  const CachedPoint b = cached(base_point());
  const CachedPoint minus_a = cached(p);
  const CachedPoint both = cached(base_point() + p);
  Point acc = identity();
  // Starting at the longer scalar's top bit skips leading zeros, and two zero scalars leave the
  // identity. With s = 2 and k = 3, the first step gives B + P and the second doubles it and adds
  // P, making 2B + 3P.
  for (int i = std::max(s.bit_length(), k.bit_length()) - 1; i >= 0; --i) {
    acc = twice(acc);
    const bool sb = s.bit(i), kb = k.bit(i);
    if (sb && kb) {
      acc = acc + both;
    } else if (sb) {
      acc = acc + b;
    } else if (kb) {
      acc = acc + minus_a;
    }
  }
  return acc;
}

}  // namespace

PublicKey::PublicKey(std::string_view raw) : raw_(), negated_(-decode_key(raw)) {
  // The copy waits until decode_key has accepted the length; raw_ is initialised before negated_,
  // so copying in the initialiser list would come before that test.
  raw_ = copy_key(raw);
}

void PublicKey::verify(std::string_view signature, std::string_view data) const {
  if (signature.size() != 64) throw InvalidSignature("Invalid signature length");
  const std::string_view r = signature.substr(0, 32);
  const std::span<const std::uint8_t, 32> s_bytes(bytes_of(signature).subspan(32, 32));
  const std::optional<Scalar> s = canonical_scalar(s_bytes);
  // R is decoded only to refuse bytes that encode no point; the point itself is dropped.
  if (!s || !decode_point(bytes_of(r))) throw InvalidSignature("Invalid signature");
  const Scalar k = challenge(r, raw_, data);
  // A valid signature has [S]B = R + [k]A, so adding [k] times the negated key to [S]B must give R
  // again.
  const Bytes32 check = encode_point(joint_multiple(*s, k, negated_));
  if (!std::equal(check.begin(), check.end(), bytes_of(r).begin()))
    throw InvalidSignature("Invalid signature");
}

}  // namespace pallion
