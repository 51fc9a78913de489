#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

// The publisher's Ed25519 release key (private half). Only the publishing
// tool holds one; the launcher knows the 32-byte public half alone.
// One instance may be used from one thread at a time.
namespace pallion::publish {

class SigningKey {
 public:
  static SigningKey generate();
  // Reads a PKCS#8 PEM private key; anything else is a PublishError.
  static SigningKey load(const std::filesystem::path& pem_file);

  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;
  ~SigningKey();

  std::string private_pem() const;
  std::string raw_public() const;                    // 32 bytes
  std::string sign(std::string_view message) const;  // 64 bytes

 private:
  struct Key;
  explicit SigningKey(std::unique_ptr<Key> key);
  std::unique_ptr<Key> key_;
};

// OpenSSL's verdict on an Ed25519 signature over a raw 32-byte public key.
// False for a key OpenSSL cannot load as well as for a bad signature.
bool openssl_verifies(std::string_view raw_public, std::string_view signature,
                      std::string_view message);

}  // namespace pallion::publish
