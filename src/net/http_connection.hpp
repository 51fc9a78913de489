#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One HTTP/1.1 client connection to one host and port, plain or over TLS.
// It opens at its first request and may carry several requests in a row
// while the server keeps it; the response body is pulled by the caller in
// pieces, so a caller decides how much it is willing to read.
//
// Thread-safety: a connection is used by one thread at a time; it may move
// between threads between requests (the download pools hand connections
// around). Every failure is a NetworkError or, for TLS, a CertificateError
// (net_error.hpp).
namespace pallion::net {

// Request headers, sent in this order, names and values exactly as given.
using Headers = std::vector<std::pair<std::string, std::string>>;

// The connect time-out and the time-out of every single read and write.
using Timeout = std::chrono::milliseconds;

// A moment after which no operation of a connection may go on.
using Deadline = std::chrono::steady_clock::time_point;

// The most bytes a response may hold in framing at once (a chunk-size line
// with its extensions, or the trailer section): a few body pieces. Framing
// that grows beyond it is a protocol failure, not a reason to grow memory.
inline constexpr std::size_t FRAMING_LIMIT = 1048576;

// How long a read goes on filling its buffer once its first bytes have
// come: long enough that a fast connection fills a whole piece, short
// enough that a slow one still reports progress and sees a cancel promptly.
inline constexpr Timeout GATHER_WINDOW = std::chrono::milliseconds(100);

class HttpConnection {
 public:
  virtual ~HttpConnection() = default;

  const std::string& host() const { return host_; }
  std::uint16_t port() const { return port_; }

  // Sends one request with exactly `headers` plus Host (first), without a
  // body, then reads the response's status line and headers. Opens the
  // connection when it is not open. When the previous response was not read
  // to its end, or the server did not keep the connection, the old
  // connection is closed and a new one opened. A 408 answer on a connection
  // that has carried an earlier answer is the server ending that kept
  // connection: a NetworkError, the connection closed.
  virtual void request(std::string_view method, std::string_view target,
                       const Headers& headers) = 0;

  // The current response's status code (after `request`).
  virtual int status() const = 0;
  // The first value of a response header, the name compared without case;
  // empty when the header is absent.
  virtual std::optional<std::string> header(std::string_view name) const = 0;

  // Reads at most buffer.size() bytes of the body into buffer; returns the
  // count, 0 only when the body has ended. Blocks until at least one byte
  // arrives, the body ends, or the read time-out passes (a NetworkError);
  // then goes on filling buffer while bytes keep coming, for at most
  // GATHER_WINDOW. A body with a declared length goes from the socket
  // straight into buffer; chunked framing is bounded by FRAMING_LIMIT.
  virtual std::size_t read_some(std::span<char> buffer) = 0;

  // Every later operation (connect, request, reads) also fails with a
  // NetworkError (a time-out) once `deadline` has passed; nothing lifts it.
  // The per-operation time-out still applies within it.
  virtual void set_deadline(std::optional<Deadline> deadline) = 0;

  // Whether the whole body of the current response has been read.
  virtual bool is_done() const = 0;
  // Whether the server keeps the connection after this response by the
  // HTTP/1.1 persistence rules; false for a body that ends with the
  // connection.
  virtual bool keep_alive() const = 0;
  virtual bool is_open() const = 0;
  // Closes the socket without waiting for the peer. Safe to call twice.
  virtual void close() = 0;

 protected:
  HttpConnection(std::string host, std::uint16_t port) : host_(std::move(host)), port_(port) {}

 private:
  std::string host_;
  std::uint16_t port_;
};

}  // namespace pallion::net
