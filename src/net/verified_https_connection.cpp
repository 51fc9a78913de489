/*
 * Runs HTTP requests over a TLS stream that checks the peer's chain and name. request() uses the
 * open stream while it is reusable and otherwise calls connect(), which has Impl::open() build a
 * new stream, reach the host directly or through the proxy's tunnel, and shake hands. context_ and
 * bundled_ record whether the switch to the CA bundle has happened, so a reconnect starts from the
 * context chosen last.
 */
#include "net/verified_https_connection.hpp"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>

#include "net/beast_exchange.hpp"
#include "net/net_error.hpp"
#include "net/proxy_tunnel.hpp"

namespace pallion::net {

namespace {

using TlsStream = detail::beast::ssl_stream<detail::beast::tcp_stream>;

// make_address only parses the text and looks nothing up, so a host name simply sets the error
// code.
bool is_ip_literal(const std::string& host) {
  detail::error_code ec;
  detail::asio::ip::make_address(host, ec);
  return !ec;
}

// The host check belongs to the connection, not the shared context: each
// connection names its own host.
void prepare_session(SSL* ssl, const std::string& host) {
  if (is_ip_literal(host)) {
    // Server names are DNS names only; an address is checked against the
    // certificate's IP entries instead.
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) != 1)
      throw NetworkError({}, "cannot set the expected address " + host);
    return;
  }
  if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1 || SSL_set1_host(ssl, host.c_str()) != 1)
    throw NetworkError({}, "cannot set the expected host name " + host);
}

}  // namespace

// Keeps the Asio and Beast types out of the header. Members are destroyed in reverse order, so
// `exchange` and its stream go before `asio_context`.
struct VerifiedHTTPSConnection::Impl {
  explicit Impl(Timeout timeout) : exchange(timeout) {}
  // The Asio wrapper of the context the open stream was made with.
  std::optional<detail::asio::ssl::context> asio_context;
  detail::BeastExchange<TlsStream> exchange;

  // One TCP connect and handshake. Returns false when the handshake failed
  // on certificate verification; throws on every other failure.
  bool open(const TlsContextPtr& context, const std::string& host, std::uint16_t port,
            const std::optional<Proxy>& proxy) {
    // The old exchange is closed before the context its stream was made with is replaced.
    exchange.close();
    // The Asio wrapper takes over one reference and frees it when destroyed. Without the extra one
    // it would free the TlsContext's own, and the shared context could vanish under other
    // connections.
    SSL_CTX_up_ref(context->native());
    asio_context.emplace(context->native());
    auto& stream = exchange.stream().emplace(exchange.io(), *asio_context);
    // Has to precede the handshake, which sends the server name and checks the certificate against
    // the expected host.
    prepare_session(stream.native_handle(), host);
    auto& lowest = detail::beast::get_lowest_layer(stream);
    if (proxy) {
      detail::open_tunnel(exchange.io(), lowest, *proxy, host, port,
                          [this] { return exchange.budget(); });
    } else {
      detail::connect_tcp(exchange.io(), lowest, host, port, exchange.budget());
    }
    detail::error_code result;
    // The budget is asked for again after the connect, and the timeout is set on the TCP layer
    // beneath TLS.
    lowest.expires_after(exchange.budget());
    stream.async_handshake(detail::asio::ssl::stream_base::client,
                           [&](detail::error_code ec) { result = ec; });
    detail::drive(exchange.io());
    if (!result) return true;
    // The verify result stays in the SSL object after a failed handshake and tells a rejected
    // certificate from other failures. It is also X509_V_OK when no certificate was checked, so a
    // timeout before that point throws instead of causing a retry.
    if (SSL_get_verify_result(stream.native_handle()) != X509_V_OK) return false;
    detail::throw_network(result, "TLS handshake with " + host);
  }
};

// Neither connects nor reads the bundle: the first request() or connect() opens the stream, and
// the bundle is asked for only when a retry needs it.
VerifiedHTTPSConnection::VerifiedHTTPSConnection(std::string host, std::uint16_t port,
                                                 Timeout timeout, TlsContextPtr context,
                                                 std::filesystem::path bundle,
                                                 std::optional<Proxy> proxy)
    : HttpConnection(std::move(host), port),
      impl_(std::make_unique<Impl>(timeout)),
      context_(std::move(context)),
      bundle_(std::move(bundle)),
      proxy_(std::move(proxy)) {}

VerifiedHTTPSConnection::~VerifiedHTTPSConnection() {
  close();
}

void VerifiedHTTPSConnection::connect() {
  try {
    if (impl_->open(context_, host(), port(), proxy_)) return;
    // Once the connection has switched to the bundle it gets a single try, as a second would use
    // the same context.
    if (!bundled_) {
      impl_->exchange.close();
      // When the bundle cannot be read this throws before bundled_ is set, so a later connect()
      // starts with the old context and may come here again.
      context_ = shared_bundled_context(bundle_);
      bundled_ = true;
      if (impl_->open(context_, host(), port(), proxy_)) return;
    }
  } catch (...) {
    // A throw can leave a stream that was made but never finished its handshake.
    close();
    throw;
  }
  close();
  throw CertificateError("the certificate of " + host() + " did not verify");
}

void VerifiedHTTPSConnection::request(std::string_view method, std::string_view target,
                                      const Headers& headers) {
  if (!impl_->exchange.reusable()) connect();
  impl_->exchange.exchange(method, target, detail::host_header(host(), port(), 443), headers);
}

int VerifiedHTTPSConnection::status() const {
  return impl_->exchange.status();
}

std::optional<std::string> VerifiedHTTPSConnection::header(std::string_view name) const {
  return impl_->exchange.header(name);
}

std::size_t VerifiedHTTPSConnection::read_some(std::span<char> buffer) {
  return impl_->exchange.read_some(buffer);
}

void VerifiedHTTPSConnection::set_deadline(std::optional<Deadline> deadline) {
  impl_->exchange.set_deadline(deadline);
}

bool VerifiedHTTPSConnection::is_done() const {
  return impl_->exchange.is_done();
}
bool VerifiedHTTPSConnection::keep_alive() const {
  return impl_->exchange.keep_alive();
}
bool VerifiedHTTPSConnection::is_open() const {
  return impl_->exchange.is_open();
}

// The exchange is closed before the wrapper is reset, which gives back the reference that open()
// added. Resetting an empty wrapper does nothing.
void VerifiedHTTPSConnection::close() {
  impl_->exchange.close();
  impl_->asio_context.reset();
}

}  // namespace pallion::net
