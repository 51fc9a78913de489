#pragma once

#include <filesystem>
#include <memory>

struct ssl_ctx_st;

// TLS client contexts. Both verify the peer's chain; the connection adds the
// host-name check. A context is immutable once made and shared by every
// connection of an Updater on every thread (OpenSSL allows that).
namespace pallion::net {

class TlsContext {
 public:
  // Takes over one reference to `native`.
  explicit TlsContext(ssl_ctx_st* native);
  ~TlsContext();
  TlsContext(const TlsContext&) = delete;
  TlsContext& operator=(const TlsContext&) = delete;

  ssl_ctx_st* native() const { return native_; }

 private:
  ssl_ctx_st* native_;
};

using TlsContextPtr = std::shared_ptr<const TlsContext>;

// Trusts the system's certificate store. Fails with TrustStoreError when the
// store cannot be set up.
TlsContextPtr client_context();

// Trusts only the certificates of the PEM bundle at `bundle` (by default
// ca_bundle_path()). Fails with NetworkError when the bundle cannot be read.
TlsContextPtr bundled_context(const std::filesystem::path& bundle);

// bundled_context(bundle), made once per process for each path and shared
// by every connection that retries with it: made anew for each connection,
// it read the whole bundle again each time and decoded again the anchors
// its chains name. A bundle that cannot be read is tried again on the next
// call. Any thread may call it.
TlsContextPtr shared_bundled_context(const std::filesystem::path& bundle);

}  // namespace pallion::net
