/*
 * Creates, loads and exports Ed25519 private keys through OpenSSL, signs with them, and checks
 * signatures against a raw public key. generate() and load() both end by wrapping an EVP_PKEY in a
 * Key, which the const methods then read. The text from private_pem() can be fed back through
 * load(), and the output of raw_public() and sign() fits openssl_verifies(). OpenSSL failures in
 * the class become PublishError, while openssl_verifies() answers false instead.
 */
#include "publish/signing_key.hpp"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "publish/publish_error.hpp"

namespace pallion::publish {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Binary mode keeps the bytes as they are on disk. An empty file yields an empty string, which
// load() then refuses because it holds no PEM block.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw PublishError("cannot read the key file " + path.string());
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

// Defined here so that the header needs no OpenSSL types. The moves and the destructor are
// defaulted below this point because destroying a unique_ptr<Key> needs the complete type.
struct SigningKey::Key {
  Pkey pkey;
};

SigningKey::SigningKey(std::unique_ptr<Key> key) : key_(std::move(key)) {}
// A moved-from object has a null key_, so it may be destroyed or assigned to but must not export
// or sign.
SigningKey::SigningKey(SigningKey&&) noexcept = default;
SigningKey& SigningKey::operator=(SigningKey&&) noexcept = default;
SigningKey::~SigningKey() = default;

SigningKey SigningKey::generate() {
  Pkey pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
  if (!pkey) throw PublishError("OpenSSL could not make an Ed25519 key");
  return SigningKey(std::make_unique<Key>(Key{std::move(pkey)}));
}

SigningKey SigningKey::load(const std::filesystem::path& pem_file) {
  std::string text = read_text(pem_file);
  // The BIO reads straight from text without copying it, so text must outlive bio; declaring it
  // first ensures that.
  std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  Pkey pkey(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  // The PEM reader also accepts other key types, such as RSA, so the type is checked separately.
  // The null test must come first.
  if (!pkey || EVP_PKEY_get_id(pkey.get()) != EVP_PKEY_ED25519)
    throw PublishError(pem_file.string() + " is not an Ed25519 private key in PKCS#8 PEM form");
  return SigningKey(std::make_unique<Key>(Key{std::move(pkey)}));
}

std::string SigningKey::private_pem() const {
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  // With no cipher given the PEM is unencrypted, so the returned text is itself the secret.
  if (!PEM_write_bio_PrivateKey(bio.get(), key_->pkey.get(), nullptr, nullptr, 0, nullptr, nullptr))
    throw PublishError("OpenSSL could not write the private key");
  // data points into memory owned by the BIO and has no terminating NUL, hence the copy by length
  // before bio is freed.
  char* data = nullptr;
  long size = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<size_t>(size));
}

std::string SigningKey::raw_public() const {
  std::string raw(32, '\0');
  size_t size = raw.size();
  if (!EVP_PKEY_get_raw_public_key(key_->pkey.get(), reinterpret_cast<unsigned char*>(raw.data()),
                                   &size) ||
      size != 32)
    throw PublishError("OpenSSL could not give the public key");
  return raw;
}

std::string SigningKey::sign(std::string_view message) const {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  std::string signature(64, '\0');
  size_t size = signature.size();
  // The digest is null because Ed25519 does its own hashing, which also requires the one-shot
  // EVP_DigestSign over the whole message.
  if (!ctx || !EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_->pkey.get()) ||
      !EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                      reinterpret_cast<const unsigned char*>(message.data()), message.size()) ||
      size != 64)
    throw PublishError("OpenSSL could not sign");
  return signature;
}

bool openssl_verifies(std::string_view raw_public, std::string_view signature,
                      std::string_view message) {
  Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                        reinterpret_cast<const unsigned char*>(raw_public.data()),
                                        raw_public.size()));
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || !EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get())) return false;
  // A mismatch gives 0 and other errors may be negative, so comparing with 1 keeps an error from
  // counting as a valid signature.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

}  // namespace pallion::publish
