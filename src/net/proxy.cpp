/*
 * Decides whether a connection to a host and port goes through an HTTP proxy, and turns the
 * proxy's written address into its parts. The bypass list is tested entry by entry on lower-cased
 * text. The address is split by split_url and checked part by part before a Proxy is built from
 * it. Forms the parser rejects end in one helper that throws InvalidProxy with the credentials
 * masked. No state is kept between calls.
 */
#include "net/proxy.hpp"

#include <algorithm>
#include <cctype>

#include "net/url.hpp"
#include "support/base64.hpp"
#include "support/percent_decoding.hpp"

namespace pallion::net {
namespace {

[[noreturn]] void refuse(std::string_view url, std::string_view why) {
  throw InvalidProxy("the proxy address " + redact_proxy(url) + " " + std::string(why) +
                     "; it must be http://HOST:PORT");
}

std::string basic_authorization(std::string_view url, std::string_view userinfo) {
  // The first colon splits, and before decoding, so a password may hold colons: "a:b:c" gives user
  // "a" and password "b:c". Without a colon the whole text is the user name and the password is
  // empty.
  const auto colon = userinfo.find(':');
  const auto user = percent_decoded(userinfo.substr(0, colon));
  const auto password = percent_decoded(
      colon == std::string_view::npos ? std::string_view{} : userinfo.substr(colon + 1));
  if (!user || !password) refuse(url, "has a broken percent escape in its credentials");
  return "Basic " + base64_encode(*user + ":" + *password);
}

// The colon is allowed because an IPv6 host arrives here without its brackets. The cast matters:
// isalnum is undefined for negative char values.
bool host_character(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
         c == ':';
}

// The host as written between the credentials and the port: an IPv6
// address only in brackets, closed, and followed by nothing but the port.
// Without this a second port or text after the brackets would go unseen
// and the proxy be reached at another port than the one written.
bool written_host_is_whole(std::string_view netloc) {
  const auto at = netloc.rfind('@');
  const std::string_view written = at == std::string_view::npos ? netloc : netloc.substr(at + 1);
  // At most one colon may stand outside brackets: "h:80" passes, "h:80:90" does not. With no colon
  // both searches give npos and are equal.
  if (!written.starts_with('[')) return written.find(':') == written.rfind(':');
  const auto close = written.find(']');
  return close != std::string_view::npos &&
         (close + 1 == written.size() || written[close + 1] == ':');
}

std::string shown_address(const std::string& host, std::uint16_t port) {
  const bool ipv6 = host.find(':') != std::string::npos;
  return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// "*" in `pattern` stands for any run of characters.
bool glob_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    // Skipping up to and including text.size() lets the star stand for nothing or for all the
    // rest.
    for (std::size_t skip = 0; skip <= text.size(); ++skip) {
      if (glob_match(pattern.substr(1), text.substr(skip))) return true;
    }
    return false;
  }
  return !text.empty() && pattern.front() == text.front() &&
         glob_match(pattern.substr(1), text.substr(1));
}

// One NO_PROXY entry split into its host part and its port, 0 when none.
std::pair<std::string_view, std::uint16_t> entry_port(std::string_view entry) {
  std::string_view host = entry;
  std::string_view port_text;
  if (entry.starts_with('[')) {
    const auto close = entry.find(']');
    if (close == std::string_view::npos) return {entry, 0};
    host = entry.substr(1, close - 1);
    if (close + 1 < entry.size() && entry[close + 1] == ':') port_text = entry.substr(close + 2);
  } else if (std::count(entry.begin(), entry.end(), ':') == 1) {
    const auto colon = entry.find(':');
    host = entry.substr(0, colon);
    port_text = entry.substr(colon + 1);
  }
  unsigned port = 0;
  for (char c : port_text) {
    // Checking the range before each multiplication keeps the value at 655359 or less, so it
    // cannot overflow however many digits follow.
    if (!std::isdigit(static_cast<unsigned char>(c)) || port > 65535) return {host, 0};
    port = port * 10 + static_cast<unsigned>(c - '0');
  }
  return {host, port > 65535 ? std::uint16_t{0} : static_cast<std::uint16_t>(port)};
}

bool entry_matches(std::string_view entry, std::string_view host, std::uint16_t port) {
  if (entry == "*") return true;
  if (entry == "<local>")
    return host.find('.') == std::string_view::npos && host.find(':') == std::string_view::npos;
  auto [name, entry_port_number] = entry_port(entry);
  if (entry_port_number != 0 && entry_port_number != port) return false;
  // Dropping only the star turns "*.b.com" into ".b.com", which then takes the domain path below
  // and so also matches "b.com" itself. This must come before the search for other stars.
  if (name.starts_with("*.")) name.remove_prefix(1);
  if (name.find('*') != std::string_view::npos) return glob_match(name, host);
  if (name.starts_with('.')) name.remove_prefix(1);
  if (name.empty()) return false;
  // The character before the suffix must be a dot: for "b.com", "x.b.com" has one at index 1 and
  // matches, while "ab.com" has an "a" there and does not.
  return host == name || (host.size() > name.size() && host.ends_with(name) &&
                          host[host.size() - name.size() - 1] == '.');
}

}  // namespace

std::string redact_proxy(std::string_view url) {
  const auto at = url.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  const auto scheme_end = url.find("://");
  const std::size_t start =
      scheme_end != std::string_view::npos && scheme_end < at ? scheme_end + 3 : 0;
  return std::string(url.substr(0, start)) + "***" + std::string(url.substr(at));
}

Proxy parse_proxy(std::string_view url) {
  const bool has_scheme = url.find("://") != std::string_view::npos;
  const SplitUrl split = split_url(has_scheme ? std::string(url) : "http://" + std::string(url));
  if (ascii_lower(split.scheme) != "http") refuse(url, "is not an http:// address");
  if (split.host.empty()) refuse(url, "names no host");
  if (!written_host_is_whole(split.netloc))
    refuse(url, "has a host that is not a name or an address in brackets");
  if (!std::all_of(split.host.begin(), split.host.end(), host_character))
    refuse(url, "has a host name with characters a host name cannot hold");
  if (!(split.path.empty() || split.path == "/") || !split.query.empty() || !split.fragment.empty())
    refuse(url, "has a path");
  std::optional<std::uint16_t> port;
  try {
    port = split.port();
  } catch (const InvalidUrl&) {
    refuse(url, "has a port that is not a number from 1 to 65535");
  }
  // An absent port does not equal 0, so it passes here and becomes 80 below.
  if (port == 0) refuse(url, "has a port that is not a number from 1 to 65535");
  Proxy proxy{.host = split.host, .port = port.value_or(80), .authorization = {}, .shown = {}};
  if (split.userinfo) proxy.authorization = basic_authorization(url, *split.userinfo);
  proxy.shown = shown_address(proxy.host, proxy.port);
  return proxy;
}

bool bypasses_proxy(std::string_view no_proxy, std::string_view host, std::uint16_t port) {
  const std::string wanted = ascii_lower(host);
  // The entries are views into this copy, so it must outlive the loop.
  const std::string list = ascii_lower(no_proxy);
  std::size_t start = 0;
  while (start < list.size()) {
    const auto end = list.find_first_of(", \t;", start);
    const std::string_view entry =
        std::string_view(list).substr(start, end == std::string::npos ? end : end - start);
    // Neighbouring separators, as in "a, b", leave an empty entry between them, which is skipped.
    if (!entry.empty() && entry_matches(entry, wanted, port)) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

std::optional<Proxy> proxy_for(const ProxySettings& settings, std::string_view host,
                               std::uint16_t port) {
  // The bypass test comes first, so a malformed address throws only for hosts that would use the
  // proxy.
  if (settings.url.empty() || bypasses_proxy(settings.no_proxy, host, port)) return std::nullopt;
  return parse_proxy(settings.url);
}

}  // namespace pallion::net
