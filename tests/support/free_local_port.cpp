/*
 * Picks loopback ports for tests and tells whether something listens on one, using blocking calls
 * on a short-lived io_context.
 */
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "support/nginx_origin.hpp"

namespace pallion::testbench {

std::uint16_t free_local_port() {
  namespace ip = boost::asio::ip;
  boost::asio::io_context context;
  // Port 0 lets the system choose an unused port, which is released when probe is destroyed on
  // return.
  ip::tcp::acceptor probe(context, ip::tcp::endpoint(ip::make_address_v4("127.0.0.1"), 0));
  return probe.local_endpoint().port();
}

bool accepts_connections(std::uint16_t port) {
  namespace ip = boost::asio::ip;
  boost::asio::io_context context;
  ip::tcp::socket socket(context);
  boost::system::error_code error;
  socket.connect(ip::tcp::endpoint(ip::make_address_v4("127.0.0.1"), port), error);
  return !error;
}

}  // namespace pallion::testbench
