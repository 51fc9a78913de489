#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A small blocking HTTP/1.1 client for looking at raw answers in tests: it
// sends exactly the request line and headers it is given (no Host, no
// defaults), over TLS that trusts one CA file or over plain TCP, and keeps
// its connection for the next request as long as the server allows.
//
// One probe is used by one thread at a time; it owns its connection.
namespace pallion::testbench {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// The connection could not be made, the request not written, or no
// response head came back.
class ProbeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ProbeAnswer {
  int status = 0;
  std::string reason;
  HeaderList headers;           // as the server wrote them, in order
  std::string body;             // what arrived, even when the body was cut short
  std::size_t body_pieces = 0;  // reads that brought body bytes
  bool complete = false;        // the body arrived to its end
  bool keep_alive = false;      // the connection stays usable for another request
  std::string failure;          // why reading the body stopped early; empty otherwise

  // The first header of that name, compared without letter case.
  std::optional<std::string> header(std::string_view name) const;
};

class HttpProbe {
 public:
  struct Options {
    std::uint16_t port = 0;  // on 127.0.0.1
    bool tls = true;
    std::filesystem::path ca_file{};        // trusted for TLS; empty for the test CA
    std::string server_name = "127.0.0.1";  // checked against the certificate
    double timeout_seconds = 30;            // for each connect, write and read
    std::size_t body_limit = 64 << 20;
  };

  explicit HttpProbe(Options options);
  ~HttpProbe();
  HttpProbe(const HttpProbe&) = delete;
  HttpProbe& operator=(const HttpProbe&) = delete;

  // Opens the connection (and makes the TLS handshake); throws ProbeError.
  void connect();
  bool is_open() const;
  void close();
  // OpenSSL's verification result of the last handshake (X509_V_OK when the
  // chain and name were accepted).
  long verify_result() const;

  // Connects first when no connection is open. After an answer that does not
  // keep the connection, the connection is closed and the next request opens
  // a new one.
  ProbeAnswer send(std::string_view method, std::string_view target, const HeaderList& headers);
  // Sends bytes as they are and reads one answer (without a body for HEAD).
  ProbeAnswer send_raw(std::string_view request, bool head_request = false);

 private:
  struct State;
  Options options_;
  std::unique_ptr<State> state_;
};

}  // namespace pallion::testbench
