/*
 * Makes Ed25519 keys and signatures through OpenSSL's EVP interface. The other functions borrow
 * the key that make_key wraps, and sign_envelope signs a payload and packs both as Base64 into
 * compact JSON. A failing OpenSSL call becomes a runtime_error.
 */
#include "support/test_signing.hpp"

#include <openssl/evp.h>

#include <stdexcept>

#include "support/base64.hpp"
#include "support/json_text.hpp"

namespace pallion::testbench {

namespace {

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

TestKey make_key() {
  EVP_PKEY* made = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
  if (made == nullptr) throw std::runtime_error("cannot make an Ed25519 key");
  // Copies of a TestKey share one EVP_PKEY, which is freed with the last copy.
  return TestKey{std::shared_ptr<EVP_PKEY>(made, EVP_PKEY_free)};
}

std::string raw_public_key(const TestKey& key) {
  std::string raw(32, '\0');
  std::size_t size = raw.size();
  if (EVP_PKEY_get_raw_public_key(key.pkey.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                  &size) != 1 ||
      size != 32) {
    throw std::runtime_error("cannot read the public key");
  }
  return raw;
}

std::string sign(const TestKey& key, std::string_view data) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                  EVP_MD_CTX_free);
  std::string signature(64, '\0');
  std::size_t size = signature.size();
  // The digest stays null because Ed25519 does its own hashing, and OpenSSL signs with it in one
  // shot only.
  if (!context ||
      EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.pkey.get()) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     bytes(data), data.size()) != 1 ||
      size != 64) {
    throw std::runtime_error("cannot sign");
  }
  return signature;
}

std::string sign_envelope(const TestKey& key, std::string_view payload) {
  Json envelope = Json::object();
  envelope["payload"] = base64_encode(payload);
  // The signature covers the raw payload, so a verifier must decode the Base64 before checking.
  envelope["signature"] = base64_encode(sign(key, payload));
  return compact_json(envelope);
}

}  // namespace pallion::testbench
