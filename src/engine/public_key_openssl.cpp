/*
 * Checks Ed25519 signatures through OpenSSL. public_key turns 32 raw bytes into a verifier that
 * holds one key object for its whole life, and verify returns quietly for a good signature and
 * throws for everything else, so the exception is the only sign of a refusal.
 */
#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "engine/signature_verifier.hpp"

namespace pallion {

namespace {

constexpr std::size_t KEY_SIZE = 32;
constexpr std::size_t SIGNATURE_SIZE = 64;

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// OpenSSL's Ed25519 (RFC 8032, pure, no context). The key object is only
// read after it is made, which OpenSSL allows from several threads; each
// verification has its own digest context.
class OpenSslVerifier final : public SignatureVerifier {
 public:
  explicit OpenSslVerifier(std::string_view raw32)
      : key_(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(raw32), raw32.size()),
             EVP_PKEY_free) {
    if (!key_) throw std::invalid_argument("not an Ed25519 public key");
  }

  void verify(std::string_view signature, std::string_view data) const override {
    if (signature.size() != SIGNATURE_SIZE) throw BadSignature("an Ed25519 signature has 64 bytes");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    EVP_MD_CTX_free);
    // The digest argument is null because Ed25519 does its own hashing. A failure here says
    // nothing about the signature, so it is not reported as BadSignature.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1)
      throw std::runtime_error("cannot start an Ed25519 verification");
    // One call takes the whole data, since Ed25519 has no piecewise update in OpenSSL. Zero and
    // negative results both count as a bad signature.
    if (EVP_DigestVerify(context.get(), bytes(signature), signature.size(), bytes(data),
                         data.size()) != 1)
      throw BadSignature("the signature does not verify");
  }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

}  // namespace

std::shared_ptr<const SignatureVerifier> public_key(std::string_view raw32) {
  if (raw32.size() != KEY_SIZE) throw std::invalid_argument("an Ed25519 public key has 32 bytes");
  return std::make_shared<const OpenSslVerifier>(raw32);
}

}  // namespace pallion
