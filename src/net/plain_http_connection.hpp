#pragma once

#include <memory>

#include "net/http_connection.hpp"

namespace pallion::net {

// HTTP/1.1 over plain TCP. Used for update origins only when a test or a
// local set-up allows plain HTTP, and for the game server's health request
// when its address says "http".
//
// Thread-safety: as HttpConnection; the object owns its socket.
class PlainHttpConnection final : public HttpConnection {
 public:
  PlainHttpConnection(std::string host, std::uint16_t port, Timeout timeout);
  ~PlainHttpConnection() override;

  void request(std::string_view method, std::string_view target, const Headers& headers) override;
  int status() const override;
  std::optional<std::string> header(std::string_view name) const override;
  std::size_t read_some(std::span<char> buffer) override;
  void set_deadline(std::optional<Deadline> deadline) override;
  bool is_done() const override;
  bool keep_alive() const override;
  bool is_open() const override;
  void close() override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace pallion::net
