#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <cstdlib>

#include "net/system_trust.hpp"
#include "net/trust_anchors.hpp"

namespace pallion::net {

// OpenSSL's default verify locations, set up as its own
// SSL_CTX_set_default_verify_paths does, in the same order: the default
// certificate file (SSL_CERT_FILE when set), the hashed folder (SSL_CERT_DIR)
// and the same folder as a store. Only the file is read differently: its
// certificates are decoded when a chain names them, not all before the
// first handshake. A file or folder that cannot be read adds nothing and is
// no failure, as there.
bool load_system_trust(ssl_ctx_st* context) {
  X509_STORE* store = SSL_CTX_get_cert_store(context);
  if (store == nullptr) return false;
  const char* file = secure_getenv(X509_get_default_cert_file_env());
  if (!add_pem_anchors(store, file != nullptr ? file : X509_get_default_cert_file())) return false;
  X509_LOOKUP* folder = X509_STORE_add_lookup(store, X509_LOOKUP_hash_dir());
  if (folder == nullptr) return false;
  X509_LOOKUP_add_dir(folder, nullptr, X509_FILETYPE_DEFAULT);
  X509_LOOKUP* stored = X509_STORE_add_lookup(store, X509_LOOKUP_store());
  if (stored == nullptr) return false;
  X509_LOOKUP_add_store_ex(stored, nullptr, nullptr, nullptr);
  ERR_clear_error();
  return true;
}

}  // namespace pallion::net
