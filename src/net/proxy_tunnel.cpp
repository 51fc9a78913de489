#include "net/proxy_tunnel.hpp"

#include "net/net_error.hpp"

namespace pallion::net::detail {
namespace {

[[noreturn]] void unreachable(const Proxy& proxy, const error_code& ec, std::string_view during) {
  throw ProxyUnreachable(std::error_code(ec.value(), ec.category()),
                         std::string(during) + " the proxy " + proxy.shown + ": " + ec.message());
}

void send_connect(asio::io_context& io, beast::tcp_stream& stream, const Proxy& proxy,
                  const std::string& authority, Timeout budget) {
  http::request<http::empty_body> request{http::verb::connect, authority, 11};
  request.set(http::field::host, authority);
  if (proxy.authorization) request.set(http::field::proxy_authorization, *proxy.authorization);
  error_code result;
  stream.expires_after(budget);
  http::async_write(stream, request, [&](error_code ec, std::size_t) { result = ec; });
  drive(io);
  if (result) unreachable(proxy, result, "sending the tunnel request to");
}

}  // namespace

void open_tunnel(asio::io_context& io, beast::tcp_stream& stream, const Proxy& proxy,
                 const std::string& host, std::uint16_t port,
                 const std::function<Timeout()>& budget) {
  try {
    connect_tcp(io, stream, proxy.host, proxy.port, budget());
  } catch (const NetworkError& failure) {
    throw ProxyUnreachable(failure.code(),
                           std::string(failure.what()) + " (the proxy " + proxy.shown + ")");
  }
  // The authority form always names the port.
  const std::string authority = host_header(host, port, 0);
  send_connect(io, stream, proxy, authority, budget());

  // A 2xx answer to CONNECT has no body whatever its headers say; any other
  // answer ends the connection, so its body is never read either.
  http::response_parser<http::empty_body> parser;
  parser.skip(true);
  beast::flat_buffer buffer(FRAMING_LIMIT);
  error_code result;
  stream.expires_after(budget());
  http::async_read_header(stream, buffer, parser, [&](error_code ec, std::size_t) { result = ec; });
  drive(io);
  // Beast reports a hang-up before the answer as end_of_stream, and one in
  // the middle of it as partial_message, not as the socket's eof.
  if (result == beast::error::timeout || result == http::error::end_of_stream ||
      result == http::error::partial_message || result == asio::error::eof ||
      result == asio::error::connection_reset)
    unreachable(proxy, result, "waiting for the answer of");
  if (result) throw_network(result, "reading the answer of the proxy " + proxy.shown);
  const int status = static_cast<int>(parser.get().result_int());
  // A 5xx says the proxy could not reach the origin: a network failure
  // beyond the proxy, worth the same retries as one before it.
  if (status / 100 == 5) {
    throw NetworkError(std::make_error_code(std::errc::host_unreachable),
                       "the proxy " + proxy.shown + " could not reach " + authority + " (HTTP " +
                           std::to_string(status) + ")");
  }
  if (status / 100 != 2) {
    throw ProxyRefused(status, "the proxy " + proxy.shown + " refused the tunnel to " + authority +
                                   " (HTTP " + std::to_string(status) + ")");
  }
  // The origin speaks first inside the tunnel; bytes from the proxy here
  // would be taken for the origin's.
  if (buffer.size() != 0)
    throw_network(http::error::unexpected_body,
                  "the proxy " + proxy.shown + " sent bytes after its answer");
}

}  // namespace pallion::net::detail
