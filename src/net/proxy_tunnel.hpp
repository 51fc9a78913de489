#pragma once

// Private to src/net, like beast_exchange.hpp: the CONNECT tunnel through an
// HTTP proxy, over which a TLS stream then runs end to end to the origin.

#include <functional>

#include "net/beast_exchange.hpp"
#include "net/proxy.hpp"

namespace pallion::net::detail {

// Connects `stream` to the proxy and asks it for a tunnel to host:port; on
// return the stream carries the tunnel's bytes and nothing of the proxy's
// answer. `budget` gives the time of each step, as for every other
// operation of a connection. The answer's head is read with the same
// header limit as a response's, so a proxy that floods or drips stays
// bounded. Throws ProxyUnreachable when the proxy cannot be reached or
// breaks off, ProxyRefused for a status other than 2xx or 5xx, NetworkError
// for a 5xx (the proxy could not reach the origin) or an answer that breaks
// the protocol.
void open_tunnel(asio::io_context& io, beast::tcp_stream& stream, const Proxy& proxy,
                 const std::string& host, std::uint16_t port,
                 const std::function<Timeout()>& budget);

}  // namespace pallion::net::detail
