#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The test workbench's update origin: a real HTTP/1.1 server on 127.0.0.1 at
// a free port, over TLS (or plain HTTP when asked), that serves a folder and
// can be told, path by path, to misbehave. Tests start it in-process; the
// pallion-test-origin program starts the same server from a shell.
//
// Thread-safety: every member may be called from any thread while the server
// runs on its own threads.
namespace pallion::testbench {

// Certificates made once per test process with OpenSSL, in a temporary
// folder: a test CA, a server certificate for 127.0.0.1 and localhost signed
// by it, an expired one, one for another host name, one from a CA that
// nobody trusts, and one whose RSA key is too short to be trusted. Beside the test CA, the other
// forms a trust file may hold it in: re-issued expired, cross-signed, and a revocation list of its
// own.
struct Certificates {
  std::filesystem::path folder;
  std::filesystem::path ca_pem;            // the test CA
  std::filesystem::path other_ca_pem;      // signs only the "unknown CA" one and cross_ca_pem
  std::filesystem::path same_name_ca_pem;  // the test CA's name with another key; signs nothing
  std::filesystem::path expired_ca_pem;    // the test CA's name and key, no longer valid
  std::filesystem::path cross_ca_pem;      // the test CA's name and key, signed by the other CA
  std::filesystem::path crl_pem;           // the test CA's list, revoking the wrong-host one
  struct Pair {
    std::filesystem::path cert_pem, key_pem;
  };
  Pair good, expired, wrong_host, unknown_ca, weak_key;

  static const Certificates& shared();
};

enum class ServerCert { GOOD, EXPIRED, WRONG_HOST, UNKNOWN_CA, WEAK_KEY };

// What to do to requests of one target. Unset members keep normal behaviour.
// `status` and `redirect_to` replace the file (a redirect takes `status` when
// both are set, else 302; `body`, when set, is their body). Otherwise `body`
// stands for the file, and ranges and gzip apply to it. A header of
// `extra_headers` replaces the origin's own header of the same name (letter
// case ignored) and is added otherwise. An answer whose body does not match
// its Content-Length ends its connection, since nothing after it could be
// framed.
struct Fault {
  std::optional<int> status{};               // answer with this status and a short body
  std::optional<std::string> redirect_to{};  // 302 with this Location
  bool ignore_range = false;                 // answer a ranged request with 200 and the whole body
  std::optional<std::string> content_range{};  // send this Content-Range instead of the right one
  bool no_content_length = false;          // no Content-Length; the body ends with the connection
  bool close_connection = false;           // answer with "Connection: close" and close after
  std::optional<std::size_t> cut_after{};  // send this many body bytes, then close
  double stall_seconds = 0;                // wait this long before the status line
  bool endless = false;                    // a body that never ends (no Content-Length)
  double drip_seconds = 0;                 // send the body one byte at a time, this far apart
  std::size_t drip_after = 0;              // with drip_seconds: this many bytes at once first
  // Framed as chunked: after the head, `chunked` as given (framing and all)
  // instead of the body, then, when set, `flood` over and over until the
  // client goes away (an endless chunk-size line, extensions or trailers).
  std::optional<std::string> chunked{};
  std::optional<std::string> flood{};
  std::optional<std::string> body{};                   // serve these bytes instead of the file
  std::map<std::string, std::string> extra_headers{};  // added to the response as given
  int times = -1;  // how many requests it applies to; -1 for all
};

struct RequestRecord {
  std::string method;
  std::string target;
  // Every header line in the order sent, names as written; values lose only
  // the white space around them, which HTTP does not count as part of a value.
  std::vector<std::pair<std::string, std::string>> headers;
  int connection = 0;  // numbered from 1 in the order connections were accepted
};

class Origin {
 public:
  struct Options {
    std::filesystem::path root{};  // the folder served; URL path "/x" is root/"x"
    bool tls = true;
    ServerCert cert = ServerCert::GOOD;
    std::uint16_t port = 0;  // 0 for a free port chosen by the system
  };

  explicit Origin(Options options);
  ~Origin();  // stops the server and closes every connection
  Origin(const Origin&) = delete;
  Origin& operator=(const Origin&) = delete;

  std::uint16_t port() const;
  std::string host() const;                        // "127.0.0.1:PORT"
  std::string url(std::string_view target) const;  // scheme://127.0.0.1:PORT + target

  // A fault or gzip setting is found by the request's exact target first,
  // then by its path without query or fragment. A new fault for the same
  // target replaces the old one.
  void fault(const std::string& target, Fault fault);
  void clear_faults();
  // Serve this target gzip-compressed with Content-Encoding: gzip.
  void gzip(const std::string& target);

  std::vector<RequestRecord> requests() const;
  void clear_requests();
  int connections_accepted() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pallion::testbench
