/*
 * Speaks HTTP/1.1 over a bare TCP stream by handing the work to one exchange object kept behind a
 * private pointer. Only request makes a decision of its own: it connects a new stream when the
 * exchange cannot reuse the present one, then runs the exchange. The status, headers and body
 * pieces read afterwards belong to that latest request.
 */
#include "net/plain_http_connection.hpp"

#include "net/beast_exchange.hpp"

namespace pallion::net {

struct PlainHttpConnection::Impl {
  explicit Impl(Timeout timeout) : exchange(timeout) {}
  detail::BeastExchange<detail::beast::tcp_stream> exchange;
};

PlainHttpConnection::PlainHttpConnection(std::string host, std::uint16_t port, Timeout timeout)
    : HttpConnection(std::move(host), port), impl_(std::make_unique<Impl>(timeout)) {}

PlainHttpConnection::~PlainHttpConnection() {
  close();
}

void PlainHttpConnection::request(std::string_view method, std::string_view target,
                                  const Headers& headers) {
  auto& exchange = impl_->exchange;
  // The old stream is closed before emplace builds its successor in the same place, so a reference
  // to the earlier stream must not be kept across requests.
  if (!exchange.reusable()) {
    exchange.close();
    auto& stream = exchange.stream().emplace(exchange.io());
    try {
      detail::connect_tcp(exchange.io(), stream, host(), port(), exchange.budget());
    } catch (...) {
      // Otherwise a failed connect would leave its stream behind in the exchange for the next call
      // to find.
      exchange.close();
      throw;
    }
  }
  exchange.exchange(method, target, detail::host_header(host(), port(), 80), headers);
}

int PlainHttpConnection::status() const {
  return impl_->exchange.status();
}

std::optional<std::string> PlainHttpConnection::header(std::string_view name) const {
  return impl_->exchange.header(name);
}

std::size_t PlainHttpConnection::read_some(std::span<char> buffer) {
  return impl_->exchange.read_some(buffer);
}

void PlainHttpConnection::set_deadline(std::optional<Deadline> deadline) {
  impl_->exchange.set_deadline(deadline);
}

bool PlainHttpConnection::is_done() const {
  return impl_->exchange.is_done();
}
bool PlainHttpConnection::keep_alive() const {
  return impl_->exchange.keep_alive();
}
bool PlainHttpConnection::is_open() const {
  return impl_->exchange.is_open();
}
void PlainHttpConnection::close() {
  impl_->exchange.close();
}

}  // namespace pallion::net
