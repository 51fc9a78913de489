#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The HTTP proxy through which verified HTTPS connections tunnel (CONNECT).
// The proxy only relays the TLS bytes: the origin's certificate and host name
// are checked inside the tunnel as on a direct connection.
//
// Values and functions without state; any thread may use them.
namespace pallion::net {

// A proxy address that is not http://[USER[:PASSWORD]@]HOST[:PORT][/]. Its
// text never holds the credentials.
class InvalidProxy : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct Proxy {
  std::string host;  // lower case, without the brackets of an IPv6 literal
  std::uint16_t port = 8080;
  // The Proxy-Authorization value ("Basic ..."), only when the address
  // carries credentials.
  std::optional<std::string> authorization;
  // The address without its credentials: the only form that messages show.
  std::string shown;
};

// Where the proxy settings come from: the address (empty for none) and the
// hosts that bypass it, as NO_PROXY writes them.
struct ProxySettings {
  std::string url;
  std::string no_proxy;
};

// Reads "http://[USER[:PASSWORD]@]HOST[:PORT][/]"; the scheme may be left
// out, as on Windows. The user name and password are percent-decoded and
// become Basic credentials. Throws InvalidProxy for any other form.
Proxy parse_proxy(std::string_view url);

// The address with "***" in place of credentials, for messages.
std::string redact_proxy(std::string_view url);

// Whether a NO_PROXY list excludes `host`: entries separated by commas or
// white space, "*" for every host, a domain for itself and its subdomains
// (a leading "." or "*." is allowed), an address for itself, each with an
// optional ":PORT"; "<local>" for every host name without a dot. Compared
// without letter case.
bool bypasses_proxy(std::string_view no_proxy, std::string_view host, std::uint16_t port);

// The proxy a connection to host:port goes through, nothing when the
// settings name none or bypass the host. Throws InvalidProxy.
std::optional<Proxy> proxy_for(const ProxySettings& settings, std::string_view host,
                               std::uint16_t port);

}  // namespace pallion::net
