// wincrypt.h and OpenSSL both name X509_NAME and a few others: Windows'
// headers come first and their clashing macros are dropped before OpenSSL's.
// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on
#undef X509_NAME
#undef X509_EXTENSIONS
#undef PKCS7_ISSUER_AND_SERIAL
#undef PKCS7_SIGNER_INFO
#undef OCSP_REQUEST
#undef OCSP_RESPONSE

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/store_usage.hpp"
#include "net/system_trust.hpp"
#include "net/trust_anchors.hpp"

namespace pallion::net {
namespace {

// Whether the store says the certificate may vouch for servers: valid for
// every use, or for a list of uses that names server authentication.
bool serves_servers(PCCERT_CONTEXT certificate) {
  DWORD size = 0;
  if (!::CertGetEnhancedKeyUsage(certificate, 0, nullptr, &size)) return false;
  std::vector<unsigned char> buffer(size);
  auto* usage = reinterpret_cast<CERT_ENHKEY_USAGE*>(buffer.data());
  // Only this call's own error tells an empty list's two cases apart.
  ::SetLastError(0);
  if (!::CertGetEnhancedKeyUsage(certificate, 0, usage, &size)) return false;
  const bool not_found = ::GetLastError() == static_cast<DWORD>(CRYPT_E_NOT_FOUND);
  std::vector<std::string_view> identifiers(usage->rgpszUsageIdentifier,
                                            usage->rgpszUsageIdentifier + usage->cUsageIdentifier);
  return vouches_for_servers(identifiers, not_found);
}

bool usable(PCCERT_CONTEXT certificate) {
  return certificate->cbCertEncoded > 0 && certificate->dwCertEncodingType == X509_ASN_ENCODING &&
         serves_servers(certificate);
}

void collect_store(std::vector<std::string>& certificates, const wchar_t* name) {
  HCERTSTORE store = ::CertOpenSystemStoreW(0, name);
  if (!store) return;
  PCCERT_CONTEXT certificate = nullptr;
  while ((certificate = ::CertEnumCertificatesInStore(store, certificate)) != nullptr) {
    if (!usable(certificate)) continue;
    certificates.emplace_back(reinterpret_cast<const char*>(certificate->pbCertEncoded),
                              certificate->cbCertEncoded);
  }
  ::CertCloseStore(store, 0);
}

}  // namespace

// OpenSSL's default verify locations are not added here: in a build for
// Windows they name a folder of the build machine, which Windows reads as a
// path on the current drive that any user may create, and certificates put
// there would be trusted for every update. The certificates are decoded
// when a chain names them (trust_anchors.hpp); one the library cannot read
// is passed over then, and a certificate in both stores is no failure.
bool load_system_trust(ssl_ctx_st* context) {
  X509_STORE* trusted = SSL_CTX_get_cert_store(context);
  if (!trusted) return false;
  std::vector<std::string> certificates;
  collect_store(certificates, L"CA");
  collect_store(certificates, L"ROOT");
  return add_der_anchors(trusted, std::move(certificates));
}

}  // namespace pallion::net
