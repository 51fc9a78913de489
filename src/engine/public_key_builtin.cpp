#include <memory>

#include "engine/ed25519_verify.hpp"
#include "engine/signature_verifier.hpp"

// The verifier selection of a build that uses the self-contained Ed25519
// verifier; CMake compiles this file instead of the OpenSSL one.
namespace pallion {

std::shared_ptr<const SignatureVerifier> public_key(std::string_view raw32) {
  return std::make_shared<const PublicKey>(raw32);
}

}  // namespace pallion
