// Anchors taken by name must trust exactly what OpenSSL's own file lookup
// trusts when it reads the same file whole.
#include "net/trust_anchors.hpp"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::net {
namespace {

namespace fs = std::filesystem;
using testbench::Certificates;

using StorePtr = std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

StorePtr new_store() {
  return StorePtr(X509_STORE_new(), X509_STORE_free);
}

CertPtr read_certificate(const fs::path& pem) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(pem.string().c_str(), "r"), BIO_free);
  return CertPtr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr,
                 X509_free);
}

std::string der_of(const fs::path& pem) {
  CertPtr cert = read_certificate(pem);
  unsigned char* der = nullptr;
  int length = cert ? i2d_X509(cert.get(), &der) : -1;
  std::string bytes(reinterpret_cast<char*>(der), length > 0 ? length : 0);
  OPENSSL_free(der);
  return bytes;
}

// The test CA written with trust settings for server authentication, as
// `openssl x509 -addtrust` or `-addreject serverAuth` would write it.
std::string ca_with_trust(bool reject) {
  CertPtr ca = read_certificate(Certificates::shared().ca_pem);
  ASN1_OBJECT* server_auth = OBJ_nid2obj(NID_server_auth);
  if (reject)
    X509_add1_reject_object(ca.get(), server_auth);
  else
    X509_add1_trust_object(ca.get(), server_auth);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509_AUX(bio.get(), ca.get());
  char* text = nullptr;
  long length = BIO_get_mem_data(bio.get(), &text);
  return std::string(text, length);
}

std::string pem_block(const char* name, const std::string& der) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio(bio.get(), name, "", reinterpret_cast<const unsigned char*>(der.data()),
                static_cast<long>(der.size()));
  char* text = nullptr;
  long length = BIO_get_mem_data(bio.get(), &text);
  return std::string(text, length);
}

// The test CA rejected for servers, its settings cut short by a byte: the
// certificate before them still reads.
std::string ca_with_broken_rejection() {
  CertPtr ca = read_certificate(Certificates::shared().ca_pem);
  X509_add1_reject_object(ca.get(), OBJ_nid2obj(NID_server_auth));
  unsigned char* der = nullptr;
  int length = i2d_X509_AUX(ca.get(), &der);
  std::string bytes(reinterpret_cast<char*>(der), length > 0 ? length - 1 : 0);
  OPENSSL_free(der);
  return pem_block(PEM_STRING_X509_TRUSTED, bytes);
}

// A certificate in BER rather than DER, as OpenSSL still decodes it: its
// outermost length with a needless leading zero byte, or indefinite.
std::string in_ber(const std::string& der, bool indefinite) {
  EXPECT_EQ(der.substr(0, 2), "\x30\x82");  // a SEQUENCE of two length bytes
  return indefinite ? "\x30\x80" + der.substr(4) + std::string(2, '\0')
                    : std::string("\x30\x83\0", 3) + der.substr(2);
}

std::string ca_in_ber(bool indefinite) {
  return pem_block("CERTIFICATE", in_ber(der_of(Certificates::shared().ca_pem), indefinite));
}

// A server's certificate checked as a TLS client checks it, with `flags`
// added to the verification's own.
bool verifies(X509_STORE* store, const fs::path& leaf_pem, unsigned long flags = 0) {
  CertPtr leaf = read_certificate(leaf_pem);
  std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                          X509_STORE_CTX_free);
  if (!leaf || !context || X509_STORE_CTX_init(context.get(), store, leaf.get(), nullptr) != 1 ||
      X509_STORE_CTX_set_default(context.get(), "ssl_server") != 1)
    return false;
  X509_STORE_CTX_set_flags(context.get(), flags);
  return X509_verify_cert(context.get()) == 1;
}

// Under the store's lock, as a thread that verifies may be adding to it.
int certificates_in(X509_STORE* store) {
  int count = 0;
  X509_STORE_lock(store);
  STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
  for (int i = 0; i < sk_X509_OBJECT_num(objects); ++i)
    if (X509_OBJECT_get_type(sk_X509_OBJECT_value(objects, i)) == X509_LU_X509) ++count;
  X509_STORE_unlock(store);
  return count;
}

class TrustAnchorsTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& content) {
    fs::path path = folder_.path() / ("bundle-" + std::to_string(++files_) + ".pem");
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  const Certificates& certs_ = Certificates::shared();
  const std::string ca_ = testbench::read_file_text(certs_.ca_pem);
  const std::string other_ca_ = testbench::read_file_text(certs_.other_ca_pem);
  const std::string same_name_ca_ = testbench::read_file_text(certs_.same_name_ca_pem);
  const std::string expired_ca_ = testbench::read_file_text(certs_.expired_ca_pem);
  const std::string cross_ca_ = testbench::read_file_text(certs_.cross_ca_pem);
  const std::string crl_ = testbench::read_file_text(certs_.crl_pem);
  const std::string good_ = testbench::read_file_text(certs_.good.cert_pem);
  const std::string key_ = testbench::read_file_text(certs_.good.key_pem);

 private:
  TempFolder folder_;
  int files_ = 0;
};

TEST_F(TrustAnchorsTest, TrustWhatOpenSSLsFileLookupTrusts) {
  const std::string not_base64 = "-----BEGIN CERTIFICATE-----\n*\n-----END CERTIFICATE-----\n";
  const std::string no_certificate =
      "-----BEGIN CERTIFICATE-----\naGVsbG8=\n-----END CERTIFICATE-----\n";
  const struct {
    const char* what;
    std::string content;
    std::size_t held;
    // Whether each server's certificate verifies; empty where OpenSSL's
    // releases differ, so the anchors need only give what this one's own
    // lookup gives.
    std::optional<bool> good, unknown_ca;
    unsigned long flags = 0;
  } cases[] = {
      {"the test CA", ca_, 1, true, false},
      {"both CAs", other_ca_ + ca_, 2, true, true},
      {"another key of the test CA's name first", same_name_ca_ + ca_, 2, true, false},
      {"only the name, with another key", same_name_ca_, 1, false, false},
      {"text and a key beside the CA", "a note\n" + key_ + ca_, 1, true, false},
      {"a block that is not Base64", ca_ + not_base64, 0, false, false},
      {"a certificate block that holds no certificate", ca_ + no_certificate, 0, false, false},
      {"the CA trusted for servers", ca_with_trust(false), 1, true, false},
      {"the CA rejected for servers", ca_with_trust(true) + other_ca_, 2, false, true},
      // The first copy of a certificate is the one kept, with its settings.
      {"the CA rejected for servers, then plain", ca_with_trust(true) + ca_, 2, false, false},
      {"the CA plain, then rejected for servers", ca_ + ca_with_trust(true), 2, true, false},
      {"the CA rejected with broken settings, then plain", ca_with_broken_rejection() + ca_, 0,
       false, false},
      {"an expired copy of the CA before it", expired_ca_ + ca_, 2, true, false},
      {"only the expired copy", expired_ca_, 1, false, false},
      {"the CA cross-signed, without its signer", cross_ca_, 1, false, false},
      {"the CA cross-signed, with its signer", cross_ca_ + other_ca_, 2, true, true},
      // 3.0.19 takes the first valid one of the name that signed the chain,
      // and its own issuer missing fails the chain; 3.0.20 goes on to the
      // self-signed copy.
      {"the CA cross-signed before the self-signed one", cross_ca_ + ca_, 2, std::nullopt, false},
      {"the CA cross-signed, a partial chain allowed", cross_ca_, 1, true, false,
       X509_V_FLAG_PARTIAL_CHAIN},
      {"the server itself", good_, 1, false, false},
      {"the server itself, a partial chain allowed", good_, 1, true, false,
       X509_V_FLAG_PARTIAL_CHAIN},
      {"the CA and its list", ca_ + crl_, 2, true, false},
      {"the CA and its list, revocation checked", crl_ + ca_, 2, true, false,
       X509_V_FLAG_CRL_CHECK},
      {"the CA without its list, revocation checked", ca_, 1, false, false, X509_V_FLAG_CRL_CHECK},
      {"only the list", crl_, 1, false, false},
      {"the CA checked strictly", ca_, 1, true, false, X509_V_FLAG_X509_STRICT},
      {"the CA with a needless length byte", ca_in_ber(false), 1, true, false},
      {"the CA with an indefinite length", ca_in_ber(true) + other_ca_, 2, true, true},
      {"nothing", "", 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = write(c.content);
    StorePtr lazy = new_store();
    EXPECT_EQ(add_pem_anchors(lazy.get(), file), c.held);
    StorePtr whole = new_store();
    X509_STORE_load_file(whole.get(), file.string().c_str());
    const struct {
      const fs::path& server;
      std::optional<bool> expected;
    } servers[] = {{certs_.good.cert_pem, c.good}, {certs_.unknown_ca.cert_pem, c.unknown_ca}};
    for (const auto& [server, expected] : servers) {
      SCOPED_TRACE(server.filename().string());
      const bool openssl = verifies(whole.get(), server, c.flags);
      if (expected) {
        EXPECT_EQ(openssl, *expected) << "OpenSSL's own lookup";
      }
      EXPECT_EQ(verifies(lazy.get(), server, c.flags), openssl);
    }
  }
}

TEST_F(TrustAnchorsTest, AFileThatCannotBeReadHoldsNone) {
  StorePtr store = new_store();
  EXPECT_EQ(add_pem_anchors(store.get(), write(ca_).parent_path() / "missing.pem"), 0u);
  EXPECT_FALSE(verifies(store.get(), certs_.good.cert_pem));
}

TEST_F(TrustAnchorsTest, OnlyTheAnchorsAChainNamesAreDecoded_EveryOneOfTheirName) {
  StorePtr store = new_store();
  ASSERT_EQ(add_pem_anchors(store.get(), write(other_ca_ + same_name_ca_ + ca_)), 3u);
  EXPECT_EQ(certificates_in(store.get()), 0);
  EXPECT_TRUE(verifies(store.get(), certs_.good.cert_pem));
  EXPECT_EQ(certificates_in(store.get()), 2);
  EXPECT_TRUE(verifies(store.get(), certs_.unknown_ca.cert_pem));
  EXPECT_EQ(certificates_in(store.get()), 3);
}

// What the store's own lookups give, asked by name as chain building and
// revocation checks ask: the same as from the file read whole. The object
// found carries a reference of its own, freed here; one missing or one too
// many shows in the sanitizer build.
TEST_F(TrustAnchorsTest, StoreLookupsByName_FindWhatOpenSSLsFileLookupFinds) {
  const fs::path file = write(same_name_ca_ + ca_ + crl_);
  CertPtr ca = read_certificate(certs_.ca_pem), other = read_certificate(certs_.other_ca_pem),
          good = read_certificate(certs_.good.cert_pem);
  const struct {
    const char* what;
    const X509_NAME* name;
    int certificates, lists;  // how many of each the store finds by the name
  } cases[] = {
      {"the test CA's name, which two anchors and a list have", X509_get_subject_name(ca.get()), 2,
       1},
      {"a name no anchor has", X509_get_subject_name(other.get()), 0, 0},
      {"a server's name", X509_get_subject_name(good.get()), 0, 0},
  };
  StorePtr whole = new_store();
  ASSERT_EQ(X509_STORE_load_file(whole.get(), file.string().c_str()), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StorePtr lazy = new_store();
    ASSERT_EQ(add_pem_anchors(lazy.get(), file), 3u);
    for (X509_STORE* store : {lazy.get(), whole.get()}) {
      SCOPED_TRACE(store == whole.get() ? "OpenSSL's own lookup" : "anchors by name");
      std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(),
                                                                              X509_STORE_CTX_free);
      ASSERT_EQ(X509_STORE_CTX_init(context.get(), store, nullptr, nullptr), 1);
      for (X509_LOOKUP_TYPE type : {X509_LU_X509, X509_LU_CRL}) {
        std::unique_ptr<X509_OBJECT, decltype(&X509_OBJECT_free)> found(X509_OBJECT_new(),
                                                                        X509_OBJECT_free);
        const int found_one =
            X509_STORE_CTX_get_by_subject(context.get(), type, c.name, found.get());
        EXPECT_EQ(found_one, (type == X509_LU_X509 ? c.certificates : c.lists) > 0 ? 1 : 0);
        if (found_one == 1 && type == X509_LU_X509) {
          EXPECT_EQ(
              X509_NAME_cmp(X509_get_subject_name(X509_OBJECT_get0_X509(found.get())), c.name), 0);
        }
      }
      std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> certificates(
          X509_STORE_CTX_get1_certs(context.get(), c.name),
          [](STACK_OF(X509) * stack) { sk_X509_pop_free(stack, X509_free); });
      EXPECT_EQ(certificates ? sk_X509_num(certificates.get()) : 0, c.certificates);
      std::unique_ptr<STACK_OF(X509_CRL), void (*)(STACK_OF(X509_CRL)*)> lists(
          X509_STORE_CTX_get1_crls(context.get(), c.name),
          [](STACK_OF(X509_CRL) * stack) { sk_X509_CRL_pop_free(stack, X509_CRL_free); });
      EXPECT_EQ(lists ? sk_X509_CRL_num(lists.get()) : 0, c.lists);
    }
    // Only the asked name's anchors were decoded.
    EXPECT_EQ(certificates_in(lazy.get()), c.certificates);
  }
}

// The download threads verify against one store at once: the first to ask
// for a name adds its anchors while the others may already be looking for
// them. Each thread must find them all or none, never only some, and each
// anchor is added once.
TEST_F(TrustAnchorsTest, ChainsVerifiedOnManyThreadsAtOnce_FindEveryAnchorOfTheName) {
  // Copies of an anchor that did not sign the chain, ahead of the one that
  // did: each is decoded in turn, which widens the time in which the first
  // thread has added only some of the name's anchors.
  std::string other_keys, expired;
  for (int copy = 0; copy < 16; ++copy) {
    other_keys += same_name_ca_;
    expired += expired_ca_;
  }
  const struct {
    const char* what;
    std::string content;
    int added;  // the certificates in the store once the chains are verified
  } cases[] = {
      {"another name beside it", other_ca_ + ca_, 1},
      {"another key of the name ahead of it", other_keys + ca_, 2},
      {"an expired copy ahead of it", expired + ca_, 2},
  };
  constexpr int THREADS = 6, ROUNDS = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = write(c.content);
    int failed = 0;
    for (int round = 0; round < ROUNDS; ++round) {
      StorePtr store = new_store();
      ASSERT_TRUE(add_pem_anchors(store.get(), file));
      std::atomic<int> failures = 0;
      std::atomic<bool> first_done = false;
      {
        std::vector<std::jthread> threads;
        for (int t = 0; t < THREADS; ++t)
          threads.emplace_back([&, t] {
            // The others start once the first has added an anchor of the name.
            while (t > 0 && !first_done && certificates_in(store.get()) == 0)
              std::this_thread::yield();
            if (!verifies(store.get(), certs_.good.cert_pem)) ++failures;
            if (t == 0) first_done = true;
          });
      }
      failed += failures;
      EXPECT_EQ(certificates_in(store.get()), c.added);
    }
    EXPECT_EQ(failed, 0) << "of " << ROUNDS * THREADS << " verifications";
  }
}

TEST_F(TrustAnchorsTest, DerCertificates_UnreadableOnesPassedOver) {
  StorePtr store = new_store();
  ERR_clear_error();
  EXPECT_TRUE(add_der_anchors(store.get(), {"not a certificate", "", der_of(certs_.ca_pem)}));
  // What was passed over leaves no failure queued for the next caller to read.
  EXPECT_EQ(ERR_peek_error(), 0u);
  EXPECT_TRUE(verifies(store.get(), certs_.good.cert_pem));
  EXPECT_FALSE(verifies(store.get(), certs_.unknown_ca.cert_pem));
  // Anchors added later to the same store join the earlier ones.
  EXPECT_TRUE(add_der_anchors(store.get(), {der_of(certs_.other_ca_pem)}));
  EXPECT_TRUE(verifies(store.get(), certs_.unknown_ca.cert_pem));
}

TEST_F(TrustAnchorsTest, DerCertificates_InBerAsOpenSSLReadsThem) {
  for (bool indefinite : {false, true}) {
    SCOPED_TRACE(indefinite ? "indefinite length" : "needless length byte");
    StorePtr store = new_store();
    EXPECT_TRUE(add_der_anchors(store.get(), {in_ber(der_of(certs_.ca_pem), indefinite)}));
    EXPECT_TRUE(verifies(store.get(), certs_.good.cert_pem));
    EXPECT_FALSE(verifies(store.get(), certs_.unknown_ca.cert_pem));
  }
}

}  // namespace
}  // namespace pallion::net
