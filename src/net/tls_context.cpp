#include "net/tls_context.hpp"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "net/net_error.hpp"
#include "net/system_trust.hpp"
#include "net/trust_anchors.hpp"

namespace pallion::net {

TlsContext::TlsContext(ssl_ctx_st* native) : native_(native) {}

TlsContext::~TlsContext() {
  SSL_CTX_free(native_);
}

namespace {

// The window's news and server-status requests run on threads that nobody
// waits for, so the process may end while one is inside OpenSSL. OpenSSL's
// own clean-up at exit would free what such a thread is using and crash the
// ending process; the system takes the memory back anyway. Set before any
// other use of the library, from this file's static initialisation.
//
// No configuration file is ever read either: a configuration can load code
// into the process, and the folder OpenSSL would read it from on Windows is
// one that any user may create (and OPENSSL_CONF names any file).
const bool no_cleanup_at_exit =
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_NO_LOAD_CONFIG, nullptr) == 1;

// The least strength, in OpenSSL's security levels, of every key and
// signature of a chain and of the handshake: 112 bits, so RSA and DH keys of
// 2048 bits and more. The library's own default is only 80 bits (1024-bit RSA
// keys pass) unless a distribution builds it higher, as Debian does; the
// Windows build takes the library as it comes and reads no configuration
// that could raise it.
constexpr int LEAST_SECURITY_LEVEL = 2;

// A client context that requires a verified chain, on the library's secure
// defaults with nothing older than TLS 1.2 and no key weaker than
// LEAST_SECURITY_LEVEL allows. Returns null when OpenSSL cannot make one.
SSL_CTX* verifying_client() {
  SSL_CTX* native = SSL_CTX_new(TLS_client_method());
  if (native == nullptr) return nullptr;
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  if (SSL_CTX_get_security_level(native) < LEAST_SECURITY_LEVEL)
    SSL_CTX_set_security_level(native, LEAST_SECURITY_LEVEL);
  SSL_CTX_set_verify(native, SSL_VERIFY_PEER, nullptr);
  return native;
}

}  // namespace

TlsContextPtr client_context() {
  SSL_CTX* native = verifying_client();
  if (native == nullptr || !load_system_trust(native)) {
    SSL_CTX_free(native);
    ERR_clear_error();
    throw TrustStoreError(std::make_error_code(std::errc::io_error));
  }
  return std::make_shared<const TlsContext>(native);
}

TlsContextPtr bundled_context(const std::filesystem::path& bundle) {
  SSL_CTX* native = verifying_client();
  std::optional<std::size_t> held =
      native != nullptr ? add_pem_anchors(SSL_CTX_get_cert_store(native), bundle) : std::nullopt;
  if (!held || *held == 0) {
    SSL_CTX_free(native);
    ERR_clear_error();
    throw NetworkError(std::make_error_code(std::errc::no_such_file_or_directory),
                       "cannot read the CA bundle " + bundle.string());
  }
  return std::make_shared<const TlsContext>(native);
}

TlsContextPtr shared_bundled_context(const std::filesystem::path& bundle) {
  // Never freed, for the reason OpenSSL's own clean-up is off: a thread
  // that nobody waits for may still use a context as the process ends.
  struct Made {
    std::mutex lock;
    std::map<std::filesystem::path, TlsContextPtr> contexts;
  };
  static Made* const made = new Made;
  std::lock_guard guard(made->lock);
  auto& context = made->contexts[bundle];
  if (!context) context = bundled_context(bundle);
  return context;
}

}  // namespace pallion::net
