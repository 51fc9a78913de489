#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/ed25519_point.hpp"
#include "engine/signature_verifier.hpp"

// The self-contained Ed25519 verifier (RFC 8032, cofactorless, with a
// canonical S and R compared by its bytes), for builds whose crypto library
// has no Ed25519 of its own. It needs only SHA-512 from that library. Its
// inputs are all public, so none of its arithmetic runs in constant time.
namespace pallion {

// The failure of PublicKey::verify: "Invalid signature length" or
// "Invalid signature". It is the selection's BadSignature, so callers of
// either backend catch one type.
class InvalidSignature : public BadSignature {
 public:
  using BadSignature::BadSignature;
};

// One Ed25519 public key, ready to verify. Immutable once made, so any
// number of threads may verify with one instance at the same time.
class PublicKey final : public SignatureVerifier {
 public:
  // Throws std::invalid_argument "Invalid Ed25519 public key" when `raw` is
  // not the 32-byte encoding of a curve point.
  explicit PublicKey(std::string_view raw);

  // Returns when `signature` is a valid signature of `data` under this key;
  // throws InvalidSignature otherwise.
  void verify(std::string_view signature, std::string_view data) const override;

  // The key bytes exactly as received.
  const ed25519::Bytes32& raw() const { return raw_; }
  // -A, the negation of the key's point.
  const ed25519::Point& negated() const { return negated_; }

 private:
  ed25519::Bytes32 raw_;
  ed25519::Point negated_;
};

}  // namespace pallion
