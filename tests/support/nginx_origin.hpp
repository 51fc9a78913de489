#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

// A real nginx on 127.0.0.1 over TLS, as players meet the update origin: it
// serves an origin folder at /updates/ and, for the window's panels, a site
// folder at the root. Its certificate comes from the test CA of
// Certificates::shared(), which the launcher trusts only through its
// packaged CA bundle. Started in the constructor, stopped in the destructor.
//
// One instance per test; the access log tells what was served.
namespace pallion::testbench {

struct ServedRequest {
  std::string method;
  std::string uri;
  int status = 0;
  std::uint64_t body_bytes = 0;  // bytes of body nginx sent
  std::string range;             // the request's Range header, "-" when none
};

class NginxOrigin {
 public:
  struct Options {
    std::filesystem::path origin_dir;  // served at /updates/
    std::filesystem::path site_dir;    // served at / (optional)
    std::uint16_t port = 0;            // 0: a free port
    // Plain HTTP instead, for comparison tools that speak no TLS.
    bool plain_http = false;
  };

  explicit NginxOrigin(Options options);
  ~NginxOrigin();
  NginxOrigin(const NginxOrigin&) = delete;
  NginxOrigin& operator=(const NginxOrigin&) = delete;

  std::uint16_t port() const { return port_; }
  std::string host() const;                          // "127.0.0.1:PORT"
  std::string url(const std::string& target) const;  // https://127.0.0.1:PORT + target (or http)
  std::vector<ServedRequest> served() const;
  std::uint64_t bytes_served() const;
  void clear_log() const;

 private:
  TempFolder prefix_;
  std::uint16_t port_ = 0;
  bool plain_http_ = false;
  struct Process;
  std::unique_ptr<Process> process_;
};

// A TCP port on 127.0.0.1 that nobody listens on at the moment of the call.
std::uint16_t free_local_port();

// Whether something on 127.0.0.1 accepts a connection on `port` now.
bool accepts_connections(std::uint16_t port);

// Whether this test program can start nginx and wait for it. A Windows test
// program cannot: under wine, a Linux program starts without a handle to
// wait on. Tests that need nginx skip there; the end-to-end tests drive the
// Windows launcher from the Linux side instead.
bool nginx_available();

}  // namespace pallion::testbench
