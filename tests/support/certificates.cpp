/*
 * Builds certificate authorities, server certificates with their keys, and a revocation list, and
 * writes them as PEM files into a temporary folder. The first call of Certificates::shared
 * constructs the one static MadeOnce, whose make_all creates the authorities first, since the
 * servers and the list are signed with their keys. A CertSpec says what a certificate claims and
 * an Issuer who signs it; make_certificate turns both into a signed X509. A failed OpenSSL step
 * ends in fail, which throws, and the unique_ptr wrappers free what they hold.
 */
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "support/origin.hpp"
#include "support/temp_folder.hpp"

// The certificates are made fresh in every test process, so that no private
// key is ever kept in the source tree and no certificate can expire between
// the day the tests were written and the day they run.
namespace pallion::testbench {
namespace {

constexpr long DAY = 24 * 60 * 60;

struct FreeKey {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeCert {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct FreeBio {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, FreeKey>;
using CertPtr = std::unique_ptr<X509, FreeCert>;
using BioPtr = std::unique_ptr<BIO, FreeBio>;

// Takes the oldest error from OpenSSL's queue for this thread; the buffer is bounded, so a longer
// text is cut.
[[noreturn]] void fail(const std::string& what) {
  char text[256] = {};
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  throw std::runtime_error("test certificates: " + what + ": " + text);
}

KeyPtr new_key() {
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) fail("key generation");
  return key;
}

// A key of 80 bits of strength, which no CA issues for any longer and a
// client must refuse.
KeyPtr new_weak_key() {
  // EVP_PKEY_Q_keygen is variadic and reads the RSA size as a size_t; without the cast an int
  // would be passed, which is undefined behaviour.
  KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(1024)));
  if (!key) fail("weak key generation");
  return key;
}

// Borrows both pointers; the CertPtr and KeyPtr they come from must outlive it.
struct Issuer {
  X509* cert;
  EVP_PKEY* key;
};

// What one certificate says. Validity is in seconds relative to now.
struct CertSpec {
  std::string common_name;
  std::string alt_names;  // subjectAltName in OpenSSL's text form; empty for a CA
  long not_before = -DAY;
  long not_after = 30 * DAY;
  bool is_ca = false;
};

void add_extension(X509* cert, X509V3_CTX& context, int nid, const std::string& value) {
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (!extension) fail("extension " + value);
  // X509_add_ext stores a copy, so the extension is freed here whether or not the adding worked,
  // before fail can throw.
  int added = X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
  if (!added) fail("adding extension " + value);
}

void set_serial(X509* cert) {
  std::unique_ptr<BIGNUM, decltype(&BN_free)> serial(BN_new(), BN_free);
  // 63 bits keep the number within 8 bytes with the sign bit clear. The revocation list names a
  // certificate by this serial.
  if (!serial || !BN_rand(serial.get(), 63, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) ||
      !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert)))
    fail("serial number");
}

void add_extensions(X509* cert, X509* issuer_cert, const CertSpec& spec) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer_cert, cert, nullptr, nullptr, 0);
  // "hash" digests the certificate's public key, so the key must be set before this runs. CAs need
  // the identifier too: "keyid:always" below copies the issuer's and fails when there is none.
  add_extension(cert, context, NID_subject_key_identifier, "hash");
  if (spec.is_ca) {
    add_extension(cert, context, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert, context, NID_key_usage, "critical,keyCertSign,cRLSign");
    return;
  }
  add_extension(cert, context, NID_authority_key_identifier, "keyid:always");
  add_extension(cert, context, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(cert, context, NID_key_usage, "critical,digitalSignature");
  add_extension(cert, context, NID_ext_key_usage, "serverAuth");
  add_extension(cert, context, NID_subject_alt_name, spec.alt_names);
}

// Signs with the issuer's key, or with the certificate's own key when there
// is no issuer (a self-signed CA).
CertPtr make_certificate(const CertSpec& spec, EVP_PKEY* key, const Issuer* issuer) {
  CertPtr cert(X509_new());
  // Versions count from zero: 2 means X.509 v3, the one that allows extensions.
  if (!cert || !X509_set_version(cert.get(), 2)) fail("new certificate");
  set_serial(cert.get());
  if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), spec.not_before) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert.get()), spec.not_after))
    fail("validity");
  if (!X509_set_pubkey(cert.get(), key)) fail("public key");
  X509_NAME* name = X509_get_subject_name(cert.get());
  auto* common_name = reinterpret_cast<const unsigned char*>(spec.common_name.c_str());
  if (!X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, common_name, -1, -1, 0))
    fail("subject name");
  // A self-signed certificate is its own issuer, so its subject name must be filled in before it
  // is copied as the issuer name.
  X509* issuer_cert = issuer ? issuer->cert : cert.get();
  if (!X509_set_issuer_name(cert.get(), X509_get_subject_name(issuer_cert))) fail("issuer name");
  add_extensions(cert.get(), issuer_cert, spec);
  // The signature covers all the fields set above, so it has to come last.
  if (!X509_sign(cert.get(), issuer ? issuer->key : key, EVP_sha256())) fail("signing");
  return cert;
}

void write_certificate(X509* cert, const std::filesystem::path& path) {
  BioPtr bio(BIO_new_file(path.string().c_str(), "w"));
  if (!bio || !PEM_write_bio_X509(bio.get(), cert)) fail("writing " + path.string());
}

void write_key(EVP_PKEY* key, const std::filesystem::path& path) {
  {
    // The null cipher leaves the key unencrypted, so loading it needs no passphrase. The enclosing
    // block closes the file, and so flushes it, before the permissions are set.
    BioPtr bio(BIO_new_file(path.string().c_str(), "w"));
    if (!bio || !PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr))
      fail("writing " + path.string());
  }
  using std::filesystem::perms;
  std::filesystem::permissions(path, perms::owner_read | perms::owner_write);
}

// The server's certificate is given back too, for a list that revokes it.
Certificates::Pair make_server(const std::filesystem::path& folder, const std::string& name,
                               const CertSpec& spec, const Issuer& issuer, CertPtr* made = nullptr,
                               KeyPtr key = new_key()) {
  // The default argument new_key() is evaluated at each call, so servers that pass no key do not
  // share one.
  CertPtr cert = make_certificate(spec, key.get(), &issuer);
  Certificates::Pair pair{folder / (name + ".pem"), folder / (name + "-key.pem")};
  write_certificate(cert.get(), pair.cert_pem);
  write_key(key.get(), pair.key_pem);
  if (made) *made = std::move(cert);
  return pair;
}

// A revocation list of `issuer`, current for a month, naming `revoked`.
void write_revocation_list(const Issuer& issuer, X509* revoked, const std::filesystem::path& path) {
  std::unique_ptr<X509_CRL, decltype(&X509_CRL_free)> list(X509_CRL_new(), X509_CRL_free);
  std::unique_ptr<X509_REVOKED, decltype(&X509_REVOKED_free)> entry(X509_REVOKED_new(),
                                                                    X509_REVOKED_free);
  std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> last(X509_gmtime_adj(nullptr, -DAY),
                                                             ASN1_TIME_free);
  std::unique_ptr<ASN1_TIME, decltype(&ASN1_TIME_free)> next(X509_gmtime_adj(nullptr, 30 * DAY),
                                                             ASN1_TIME_free);
  // Null checks come first, so no setter sees a failed allocation. The set1 calls copy the dates,
  // which stay owned here; X509_CRL_add0_revoked takes the entry itself and stands last, so a
  // failure anywhere leaves the entry to its unique_ptr.
  if (!list || !entry || !last || !next || !X509_CRL_set_version(list.get(), X509_CRL_VERSION_2) ||
      !X509_CRL_set_issuer_name(list.get(), X509_get_subject_name(issuer.cert)) ||
      !X509_CRL_set1_lastUpdate(list.get(), last.get()) ||
      !X509_CRL_set1_nextUpdate(list.get(), next.get()) ||
      !X509_REVOKED_set_serialNumber(entry.get(), X509_get_serialNumber(revoked)) ||
      !X509_REVOKED_set_revocationDate(entry.get(), last.get()) ||
      !X509_CRL_add0_revoked(list.get(), entry.get()))
    fail("revocation list");
  entry.release();  // the list owns it now
  if (!X509_CRL_sort(list.get()) || !X509_CRL_sign(list.get(), issuer.key, EVP_sha256()))
    fail("signing the revocation list");
  BioPtr bio(BIO_new_file(path.string().c_str(), "w"));
  if (!bio || !PEM_write_bio_X509_CRL(bio.get(), list.get())) fail("writing " + path.string());
}

Certificates make_all(const std::filesystem::path& folder) {
  Certificates made;
  made.folder = folder;
  made.ca_pem = folder / "ca.pem";
  made.other_ca_pem = folder / "other-ca.pem";
  made.same_name_ca_pem = folder / "same-name-ca.pem";
  made.expired_ca_pem = folder / "expired-ca.pem";
  made.cross_ca_pem = folder / "cross-ca.pem";
  made.crl_pem = folder / "ca.crl.pem";

  // The span from 60 days ago to a year ahead encloses that of each server below: the expired one
  // ran from 30 days ago to yesterday, so only its own dates fail.
  const CertSpec ca_spec{.common_name = "Pallion Test CA",
                         .alt_names = "",
                         .not_before = -60 * DAY,
                         .not_after = 365 * DAY,
                         .is_ca = true};
  KeyPtr ca_key = new_key();
  CertPtr ca = make_certificate(ca_spec, ca_key.get(), nullptr);
  write_certificate(ca.get(), made.ca_pem);
  CertSpec other_spec = ca_spec;
  other_spec.common_name = "Pallion Untrusted CA";
  KeyPtr other_key = new_key();
  CertPtr other = make_certificate(other_spec, other_key.get(), nullptr);
  write_certificate(other.get(), made.other_ca_pem);
  // The same subject name with another key: a server certificate of the test CA names this issuer,
  // but its signature does not verify against this key.
  KeyPtr same_name_key = new_key();
  CertPtr same_name = make_certificate(ca_spec, same_name_key.get(), nullptr);
  write_certificate(same_name.get(), made.same_name_ca_pem);
  CertSpec expired_spec = ca_spec;
  expired_spec.not_after = -DAY;
  // Reuses the test CA's name and key, so signatures made by that CA verify under this certificate
  // too, but its validity ended yesterday.
  CertPtr expired_ca = make_certificate(expired_spec, ca_key.get(), nullptr);
  write_certificate(expired_ca.get(), made.expired_ca_pem);
  const Issuer other_ca{other.get(), other_key.get()};
  // The test CA's name and key again, this time signed by the other CA: a server certificate from
  // the test CA can chain through this one up to other-ca.pem.
  CertPtr cross = make_certificate(ca_spec, ca_key.get(), &other_ca);
  write_certificate(cross.get(), made.cross_ca_pem);

  const std::string local_names = "IP:127.0.0.1,DNS:localhost";
  const Issuer test_ca{ca.get(), ca_key.get()};
  made.good =
      make_server(folder, "good", {.common_name = "localhost", .alt_names = local_names}, test_ca);
  made.expired = make_server(folder, "expired",
                             {.common_name = "localhost",
                              .alt_names = local_names,
                              .not_before = -30 * DAY,
                              .not_after = -DAY},
                             test_ca);
  CertPtr wrong_host;
  made.wrong_host = make_server(folder, "wrong-host",
                                {.common_name = "wrong.invalid", .alt_names = "DNS:wrong.invalid"},
                                test_ca, &wrong_host);
  write_revocation_list(test_ca, wrong_host.get(), made.crl_pem);
  // The names and dates are those of the good server, but the other CA signs it, so it does not
  // chain to ca.pem.
  made.unknown_ca = make_server(folder, "unknown-ca",
                                {.common_name = "localhost", .alt_names = local_names}, other_ca);
  made.weak_key =
      make_server(folder, "weak-key", {.common_name = "localhost", .alt_names = local_names},
                  test_ca, nullptr, new_weak_key());
  return made;
}

// Owns the folder for the life of the process; it is removed at exit.
struct MadeOnce {
  // Must stay declared before certificates: members are initialized in this order, and make_all
  // writes into the folder.
  TempFolder folder;
  Certificates certificates = make_all(folder.path());
};

}  // namespace

const Certificates& Certificates::shared() {
  // A local static is initialized once even when several threads call. If make_all throws, it
  // stays unmade and the next call tries again.
  static const MadeOnce made;
  return made.certificates;
}

}  // namespace pallion::testbench
