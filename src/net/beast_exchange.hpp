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

#include <algorithm>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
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

// What delimits the body of the current response.
enum class Framing {
  PARSED,  // chunked, or no body at all: Beast's parser reads it
  LENGTH,  // Content-Length: read straight from the stream
  CLOSE,   // neither: the body ends with the connection
};

template <class Stream>
class BeastExchange {
 public:
  explicit BeastExchange(Timeout timeout) : timeout_(timeout), buffer_(FRAMING_LIMIT) {}

  asio::io_context& io() { return io_; }
  std::optional<Stream>& stream() { return stream_; }
  bool is_open() const { return stream_.has_value(); }

  void set_deadline(std::optional<Deadline> deadline) { deadline_ = deadline; }

  // The time the next operation may take: the per-operation time-out, cut
  // to the deadline. Throws the time-out once the deadline has passed.
  Timeout budget() const {
    if (!deadline_) return timeout_;
    auto left = std::chrono::duration_cast<Timeout>(*deadline_ - std::chrono::steady_clock::now());
    if (left <= Timeout::zero())
      throw_network(beast::error::timeout, "the deadline of the transfer");
    return std::min(timeout_, left);
  }

  // Whether a new request may go over the open stream.
  bool reusable() const { return stream_ && (!parser_ || (is_done() && keep_alive())); }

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
    pending_.reset();
    ended_ = false;
    const bool kept = answered_;
    write(request);
    read_head(method == "HEAD");
    answered_ = true;
    // A server may end a connection it kept idle with a 408, sent while the
    // connection waited or in place of the next answer: on a kept
    // connection that is its end, as a silent close would be, and no
    // answer to this request.
    if (kept && status() == 408) {
      close();
      throw_network(http::error::end_of_stream, "the server ended the kept connection (HTTP 408)");
    }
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
    if (!parser_ || is_done() || out.empty()) return 0;
    if (pending_) {
      auto failure = *pending_;
      pending_.reset();
      throw_network(failure, "reading the response body");
    }
    if (framing_ == Framing::PARSED) return read_parsed(out);
    return read_direct(out);
  }

  bool is_done() const {
    if (!parser_) return false;
    if (framing_ == Framing::PARSED) return parser_->is_done();
    return ended_ || remaining_ == 0;
  }
  bool keep_alive() const { return parser_ && parser_->is_header_done() && parser_->keep_alive(); }

  void close() {
    parser_.reset();
    buffer_.clear();
    answered_ = false;
    if (stream_) {
      error_code ignored;
      beast::get_lowest_layer(*stream_).socket().close(ignored);
      stream_.reset();
    }
  }

 private:
  void write(http::request<http::empty_body>& request) {
    error_code result;
    beast::get_lowest_layer(*stream_).expires_after(budget());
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
    // Reads through the parser then take up to a whole 64 KiB at once
    // instead of growing from 512 bytes.
    buffer_.reserve(65536);
    error_code result;
    beast::get_lowest_layer(*stream_).expires_after(budget());
    http::async_read_header(*stream_, buffer_, *parser_,
                            [&](error_code ec, std::size_t) { result = ec; });
    drive(io_);
    if (result) throw_network(result, "reading the response head");
    choose_framing();
  }

  void choose_framing() {
    if (parser_->is_done() || parser_->chunked()) {
      framing_ = Framing::PARSED;
    } else if (auto length = parser_->content_length()) {
      framing_ = Framing::LENGTH;
      remaining_ = *length;
    } else {
      framing_ = Framing::CLOSE;
      remaining_ = std::numeric_limits<std::uint64_t>::max();
    }
  }

  // Chunked bodies go through Beast's parser, whose buffer holds the framing
  // and cannot grow beyond FRAMING_LIMIT.
  std::size_t read_parsed(std::span<char> out) {
    auto& body = parser_->get().body();
    for (;;) {
      body.data = out.data();
      body.size = out.size();
      error_code result;
      beast::get_lowest_layer(*stream_).expires_after(budget());
      http::async_read_some(*stream_, buffer_, *parser_,
                            [&](error_code ec, std::size_t) { result = ec; });
      drive(io_);
      if (result == http::error::need_buffer) result = {};
      if (result == http::error::buffer_overflow)
        throw_network(result, "the response's chunked framing exceeds " +
                                  std::to_string(FRAMING_LIMIT) + " bytes");
      if (result) throw_network(result, "reading the response body");
      std::size_t got = out.size() - body.size;
      if (got > 0 || parser_->is_done()) return got;
    }
  }

  // A body with a length, or one that ends with the connection, comes from
  // the stream straight into the caller's buffer: first what the head's
  // read already holds, then one blocking read, then whatever else comes
  // within the gather window.
  std::size_t read_direct(std::span<char> out) {
    auto want = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), remaining_));
    std::size_t got = take_buffered(out.first(want));
    if (got == 0) got = read_stream(out.first(want), std::nullopt);
    const Deadline window = window_end();
    while (got < want && !ended_ && !pending_) {
      std::size_t more = read_stream(out.subspan(got, want - got), window);
      if (more == 0) break;
      got += more;
    }
    if (framing_ == Framing::LENGTH) remaining_ -= got;
    return got;
  }

  Deadline window_end() const {
    Deadline end = std::chrono::steady_clock::now() + GATHER_WINDOW;
    return deadline_ ? std::min(end, *deadline_) : end;
  }

  std::size_t take_buffered(std::span<char> out) {
    std::size_t got = asio::buffer_copy(asio::buffer(out.data(), out.size()), buffer_.data());
    buffer_.consume(got);
    return got;
  }

  // One read from the stream. Without `window` it blocks for the read's
  // budget and throws on failure; with one it gives 0 when the window
  // closes first and keeps a failure for the next call, so that bytes
  // already gathered reach the caller.
  std::size_t read_stream(std::span<char> out, std::optional<Deadline> window) {
    auto& lowest = beast::get_lowest_layer(*stream_);
    if (window && std::chrono::steady_clock::now() >= *window) return 0;
    // A window never reaches past the deadline, so only a blocking read
    // needs the deadline's cut.
    lowest.expires_after(window ? timeout_ : budget());
    error_code result;
    std::size_t got = 0;
    bool read_over = false, window_over = false;
    asio::steady_timer timer(io_);
    stream_->async_read_some(asio::buffer(out.data(), out.size()),
                             [&](error_code ec, std::size_t n) {
                               result = ec;
                               got = n;
                               read_over = true;
                               timer.cancel();
                             });
    if (window) {
      timer.expires_at(*window);
      timer.async_wait([&](error_code ec) {
        if (ec || read_over) return;
        window_over = true;
        lowest.socket().cancel();
      });
    }
    drive(io_);
    if (window_over && result == asio::error::operation_aborted) return 0;
    if (result == asio::error::eof && framing_ == Framing::CLOSE) {
      ended_ = true;
      return got;
    }
    if (result == asio::error::eof) result = http::error::partial_message;
    if (result && window) {
      pending_ = result;
      return got;
    }
    if (result) throw_network(result, "reading the response body");
    return got;
  }

  Timeout timeout_;
  std::optional<Deadline> deadline_;
  asio::io_context io_;
  std::optional<Stream> stream_;
  beast::flat_buffer buffer_;
  std::optional<http::response_parser<http::buffer_body>> parser_;
  Framing framing_ = Framing::PARSED;
  std::uint64_t remaining_ = 0;  // LENGTH: bytes of the body not yet read
  bool ended_ = false;           // CLOSE: the connection has ended the body
  bool answered_ = false;        // the open stream has carried an answer
  std::optional<error_code> pending_;
};

}  // namespace pallion::net::detail
