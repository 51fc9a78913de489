#pragma once

// Private to src/net: the HTTP/1.1 mechanics shared by the plain and the TLS
// connection, over any Beast stream whose lowest layer is a tcp_stream. Only
// .cpp files of this folder include it, so Beast stays out of the rest of
// the build.
//
// Every operation runs asynchronously on the connection's own io_context and
// is driven to its end right away, because Beast applies a tcp_stream's
// expiry only to asynchronous operations; this is how each connect, read
// and write gets its own time-out while the interface stays blocking.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "net/http_connection.hpp"

namespace pallion::net::detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
using boost::system::error_code;

[[noreturn]] void throw_network(const error_code& ec, std::string_view during);

// Resolves and connects `stream` within `timeout`; throws NetworkError.
void connect_tcp(asio::io_context& io, beast::tcp_stream& stream, const std::string& host,
                 std::uint16_t port, Timeout timeout);

// The Host header's value: brackets around an IPv6 literal, the port only
// when it is not the scheme's default.
std::string host_header(const std::string& host, std::uint16_t port, std::uint16_t default_port);

// Runs the io_context until the operation started just before has finished.
void drive(asio::io_context& io);

template <class Stream>
class BeastExchange {
 public:
  explicit BeastExchange(Timeout timeout) : timeout_(timeout) {}

  asio::io_context& io() { return io_; }
  std::optional<Stream>& stream() { return stream_; }
  bool is_open() const { return stream_.has_value(); }

  // Whether a new request may go over the open stream.
  bool reusable() const {
    return stream_ && (!parser_ || (parser_->is_done() && parser_->keep_alive()));
  }

  void exchange(std::string_view method, std::string_view target, const std::string& host,
                const Headers& headers) {
    http::request<http::empty_body> request;
    request.method_string(beast::string_view(method.data(), method.size()));
    request.target(beast::string_view(target.data(), target.size()));
    request.version(11);
    request.set(http::field::host, host);
    for (const auto& [name, value] : headers) {
      request.insert(beast::string_view(name), beast::string_view(value));
    }
    parser_.reset();
    buffer_.clear();
    write(request);
    read_head(method == "HEAD");
  }

  int status() const { return parser_ ? static_cast<int>(parser_->get().result_int()) : 0; }

  std::optional<std::string> header(std::string_view name) const {
    if (!parser_) return std::nullopt;
    const auto& fields = parser_->get();
    auto found = fields.find(beast::string_view(name.data(), name.size()));
    if (found == fields.end()) return std::nullopt;
    return std::string(found->value());
  }

  std::size_t read_some(std::span<char> out) {
    if (!parser_ || parser_->is_done() || out.empty()) return 0;
    auto& body = parser_->get().body();
    for (;;) {
      body.data = out.data();
      body.size = out.size();
      error_code result;
      beast::get_lowest_layer(*stream_).expires_after(timeout_);
      http::async_read_some(*stream_, buffer_, *parser_,
                            [&](error_code ec, std::size_t) { result = ec; });
      drive(io_);
      if (result == http::error::need_buffer) result = {};
      if (result) throw_network(result, "reading the response body");
      std::size_t got = out.size() - body.size;
      if (got > 0 || parser_->is_done()) return got;
    }
  }

  bool is_done() const { return parser_ && parser_->is_done(); }
  bool keep_alive() const { return parser_ && parser_->is_header_done() && parser_->keep_alive(); }

  void close() {
    parser_.reset();
    buffer_.clear();
    if (stream_) {
      error_code ignored;
      beast::get_lowest_layer(*stream_).socket().close(ignored);
      stream_.reset();
    }
  }

 private:
  void write(http::request<http::empty_body>& request) {
    error_code result;
    beast::get_lowest_layer(*stream_).expires_after(timeout_);
    http::async_write(*stream_, request, [&](error_code ec, std::size_t) { result = ec; });
    drive(io_);
    if (result) throw_network(result, "sending the request");
  }

  void read_head(bool head_request) {
    parser_.emplace();
    // The caller bounds what it reads. (boost::none would be the way to
    // say so, but this Beast compares a length against it as if it were 0.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    if (head_request) parser_->skip(true);
    error_code result;
    beast::get_lowest_layer(*stream_).expires_after(timeout_);
    http::async_read_header(*stream_, buffer_, *parser_,
                            [&](error_code ec, std::size_t) { result = ec; });
    drive(io_);
    if (result) throw_network(result, "reading the response head");
  }

  Timeout timeout_;
  asio::io_context io_;
  std::optional<Stream> stream_;
  beast::flat_buffer buffer_;
  std::optional<http::response_parser<http::buffer_body>> parser_;
};

}  // namespace pallion::net::detail
