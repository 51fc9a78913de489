#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

// Failures of the HTTP layer. The engine maps them to its own messages at the
// boundary that knows what the request was for; nothing here is user-facing.
namespace pallion::net {

// The network or the peer failed: name resolution, a refused or reset
// connection, a time-out, a TLS failure other than certificate
// verification, or an HTTP response that breaks the protocol (a malformed
// head, a body cut short).
class NetworkError : public std::runtime_error {
 public:
  NetworkError(std::error_code code, const std::string& what)
      : std::runtime_error(what), code_(code) {}
  const std::error_code& code() const noexcept { return code_; }

 private:
  std::error_code code_;
};

// The proxy could not be reached: its name does not resolve, or it refuses,
// drops or stalls the connection before it has answered the tunnel request.
class ProxyUnreachable : public NetworkError {
 public:
  using NetworkError::NetworkError;
};

// The proxy answered the tunnel request with a status other than 2xx or
// 5xx: 407 (some proxies 401) when it wants other credentials, 403 when it
// forbids the destination.
// Not a NetworkError: the same request would be refused again.
class ProxyRefused : public std::runtime_error {
 public:
  ProxyRefused(int status, const std::string& what) : std::runtime_error(what), status_(status) {}
  int status() const noexcept { return status_; }

 private:
  int status_;
};

// The server's certificate chain or host name did not verify. Kept apart
// from NetworkError on purpose: callers that retry network failures must not
// retry this one, and they tell the user something different.
class CertificateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The system trust store cannot be set up. An operating-system failure whose
// text is exactly the fixed message, without the error code's own text.
class TrustStoreError : public std::system_error {
 public:
  static constexpr const char* MESSAGE = "Cannot initialize the system TLS trust store";
  explicit TrustStoreError(std::error_code code) : std::system_error(code, MESSAGE) {}
  const char* what() const noexcept override { return MESSAGE; }
};

}  // namespace pallion::net
