#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// Proof that a document was signed with the release key. Two backends exist
// behind this one interface: OpenSSL's Ed25519 (public_key_openssl.cpp) and
// the self-contained verifier (public_key_builtin.cpp) for builds whose
// crypto library lacks Ed25519. CMake compiles exactly one of them, chosen by
// PALLION_BUILTIN_ED25519.
//
// Thread-safety: a verifier is immutable once made; any thread may call
// verify() at any time, also concurrently.
namespace pallion {

// A signature that does not verify. Backends throw this from verify().
class BadSignature : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class SignatureVerifier {
 public:
  virtual ~SignatureVerifier() = default;
  // Returns when `signature` is a valid Ed25519 signature of exactly `data`;
  // throws BadSignature otherwise (not an UpdateError: the caller maps it).
  virtual void verify(std::string_view signature, std::string_view data) const = 0;
};

// Makes a verifier over a raw 32-byte Ed25519 public key. A key of the wrong
// length (or, for the self-contained verifier, one that is no curve point)
// throws std::invalid_argument here, not an UpdateError.
std::shared_ptr<const SignatureVerifier> public_key(std::string_view raw32);

// The verifier of a key rotation: a signature made with any one of
// `raw_keys` (each 32 raw bytes) verifies. A launcher that trusts the old and
// the new release key follows releases signed with either, so the publisher
// can move to the new key without stranding players. Throws
// std::invalid_argument for an empty list and for any key `public_key`
// refuses.
std::shared_ptr<const SignatureVerifier> public_keys(const std::vector<std::string>& raw_keys);

}  // namespace pallion
