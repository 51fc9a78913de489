/*
 * Makes asynchronous resolving and connecting look blocking: each step starts its operation,
 * drives the io_context until no work is left, then reads the result its handler stored in a
 * local. Failures leave as NetworkError.
 */
#include "net/beast_exchange.hpp"

#include <boost/asio/steady_timer.hpp>
#include <string>

#include "net/net_error.hpp"

namespace pallion::net::detail {

void throw_network(const error_code& ec, std::string_view during) {
  throw NetworkError(std::error_code(ec.value(), ec.category()),
                     std::string(during) + ": " + ec.message());
}

void drive(asio::io_context& io) {
  // A context that ran out of work stays stopped, and without the restart the next run would
  // return at once.
  io.restart();
  io.run();
}

namespace {

asio::ip::tcp::resolver::results_type resolve(asio::io_context& io, const std::string& host,
                                              std::uint16_t port, Timeout timeout) {
  asio::ip::tcp::resolver resolver(io);
  asio::steady_timer timer(io, timeout);
  error_code result;
  asio::ip::tcp::resolver::results_type endpoints;
  resolver.async_resolve(host, std::to_string(port),
                         [&](error_code ec, asio::ip::tcp::resolver::results_type found) {
                           result = ec;
                           endpoints = std::move(found);
                           // Ends the timer's wait; otherwise the run would last the whole
                           // time-out even after a quick answer.
                           timer.cancel();
                         });
  // An expired timer cancels the lookup, whose handler then stores operation_aborted; that is
  // turned into a time-out below.
  timer.async_wait([&](error_code ec) {
    if (!ec) resolver.cancel();
  });
  drive(io);
  if (result == asio::error::operation_aborted) result = beast::error::timeout;
  if (result) throw_network(result, "resolving " + host);
  return endpoints;
}

}  // namespace

void connect_tcp(asio::io_context& io, beast::tcp_stream& stream, const std::string& host,
                 std::uint16_t port, Timeout timeout) {
  auto endpoints = resolve(io, host, port, timeout);
  error_code result;
  stream.expires_after(timeout);
  stream.async_connect(endpoints, [&](error_code ec, const auto&) { result = ec; });
  drive(io);
  if (result) throw_network(result, "connecting to " + host);
}

std::string host_header(const std::string& host, std::uint16_t port, std::uint16_t default_port) {
  // A colon marks an IPv6 literal: "::1" with port 8080 and default 443 gives "[::1]:8080".
  std::string value = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (port != default_port) value += ":" + std::to_string(port);
  return value;
}

}  // namespace pallion::net::detail
