#pragma once

#include <filesystem>
#include <memory>

#include "net/http_connection.hpp"
#include "net/proxy.hpp"
#include "net/tls_context.hpp"

namespace pallion::net {

// HTTP/1.1 over TLS with the server name sent and the chain and host name
// checked. When the handshake fails on certificate verification, and only
// then, it connects once more with a context that trusts only the CA bundle
// at `bundle`. The connection keeps that replacement, so a later reopening
// (a pooled connection that the server closed) trusts the bundle alone.
//
// With a `proxy`, every connect goes through a CONNECT tunnel of that proxy
// and the TLS session runs inside it, checked as on a direct connection: the
// proxy relays bytes it cannot read or change unnoticed.
//
// A certificate that fails both is a CertificateError; a proxy that refuses
// the tunnel a ProxyRefused; every other failure a NetworkError (a
// ProxyUnreachable when the proxy cannot be reached).
//
// Thread-safety: as HttpConnection. The connection shares `context` with
// others and owns its socket and its replacement context.
class VerifiedHTTPSConnection final : public HttpConnection {
 public:
  VerifiedHTTPSConnection(std::string host, std::uint16_t port, Timeout timeout,
                          TlsContextPtr context, std::filesystem::path bundle,
                          std::optional<Proxy> proxy = std::nullopt);
  ~VerifiedHTTPSConnection() override;

  // Opens the TCP connection and makes the handshake, with the retry above.
  // `request` calls it when no open connection can be used.
  void connect();

  void request(std::string_view method, std::string_view target, const Headers& headers) override;
  int status() const override;
  std::optional<std::string> header(std::string_view name) const override;
  std::size_t read_some(std::span<char> buffer) override;
  void set_deadline(std::optional<Deadline> deadline) override;
  bool is_done() const override;
  bool keep_alive() const override;
  bool is_open() const override;
  void close() override;

  // The context that the next connect will use.
  const TlsContextPtr& context() const { return context_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  TlsContextPtr context_;
  std::filesystem::path bundle_;
  std::optional<Proxy> proxy_;
  bool bundled_ = false;
};

}  // namespace pallion::net
