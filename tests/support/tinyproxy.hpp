#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "support/temp_folder.hpp"

// A real HTTP proxy on 127.0.0.1 (Debian's tinyproxy) with its own config
// and log in a temporary folder, as players behind a school or company proxy
// meet one. Started in the constructor, stopped in the destructor. Its log
// (level Connect) holds one "Request" line for every request line it was
// sent: what the proxy saw.
namespace pallion::testbench {

// Whether this test program can start tinyproxy and wait for it: as with
// nginx, a Windows test program under wine cannot wait on a Linux program.
// The proxy is tested end to end from the Linux side there.
bool tinyproxy_available();

class Tinyproxy {
 public:
  struct Options {
    // Basic credentials the proxy demands (407 without them).
    std::optional<std::string> user = std::nullopt;
    std::optional<std::string> password = std::nullopt;
    // The only port CONNECT may reach (403 for any other); 0 allows all.
    std::uint16_t connect_port = 0;
  };

  explicit Tinyproxy(Options options);
  ~Tinyproxy();
  Tinyproxy(const Tinyproxy&) = delete;
  Tinyproxy& operator=(const Tinyproxy&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT", with the credentials given when there are.
  std::string url(const std::optional<std::string>& credentials = std::nullopt) const;
  // The whole log so far.
  std::string log() const;

 private:
  TempFolder folder_;
  std::uint16_t port_ = 0;
  struct Process;
  std::unique_ptr<Process> process_;
};

}  // namespace pallion::testbench
