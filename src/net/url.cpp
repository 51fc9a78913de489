/*
 * Cuts an address into its parts by shortening one view step by step: the scheme comes off the
 * front, then the fragment and the query off the end, and an authority and a path remain.
 * Splitting accepts any text; a bad port comes to light only when port() parses the text that
 * split_url stored.
 */
#include "net/url.hpp"

#include <algorithm>
#include <cctype>

namespace pallion::net {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  // std::tolower is undefined for negative values other than EOF, hence the unsigned char
  // parameter.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

namespace {

// The scheme is present only when the text before the first ":" contains
// none of "/?#" and is a valid scheme name (a letter, then letters, digits,
// "+", "-", ".").
std::string_view take_scheme(std::string_view& rest) {
  // Without "//" a host can pass for a scheme: "host:80/x" gives the scheme "host" and the path
  // "80/x".
  auto colon = rest.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  auto candidate = rest.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(candidate[0]))) return {};
  for (char c : candidate) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  // `rest` changes only on success, so a text without a scheme reaches the next step whole.
  rest.remove_prefix(colon + 1);
  return candidate;
}

void split_netloc(SplitUrl& url) {
  std::string_view hostport = url.netloc;
  auto at = hostport.rfind('@');
  if (at != std::string_view::npos) {
    url.userinfo = std::string(hostport.substr(0, at));
    hostport.remove_prefix(at + 1);
  }
  std::string_view port_text;
  // Brackets keep the colons of an IPv6 literal apart from the port's: "[::1]:8443" gives "::1"
  // and "8443". With no closing bracket, all after "[" is the host and the port stays empty.
  if (!hostport.empty() && hostport.front() == '[') {
    auto close = hostport.find(']');
    auto inside =
        close == std::string_view::npos ? hostport.substr(1) : hostport.substr(1, close - 1);
    if (close != std::string_view::npos && close + 1 < hostport.size() &&
        hostport[close + 1] == ':')
      port_text = hostport.substr(close + 2);
    hostport = inside;
  } else if (auto colon = hostport.rfind(':'); colon != std::string_view::npos) {
    port_text = hostport.substr(colon + 1);
    hostport = hostport.substr(0, colon);
  }
  url.host = ascii_lower(hostport);
  url.port_text = std::string(port_text);
}

}  // namespace

SplitUrl split_url(std::string_view rest) {
  SplitUrl url;
  url.scheme = std::string(take_scheme(rest));
  // The fragment is cut before the query, as a "?" after the "#" belongs to it: "/a#b?c" has the
  // fragment "b?c" and no query.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  if (auto question = rest.find('?'); question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    auto slash = rest.find('/');
    url.netloc = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    split_netloc(url);
  }
  url.path = std::string(rest);
  return url;
}

std::optional<std::uint16_t> SplitUrl::port() const {
  std::string_view text = port_text;
  if (text.empty()) return std::nullopt;
  unsigned long value = 0;
  for (char c : text) {
    // At most five digits keep the value at 99999 or below, so it cannot overflow. Leading zeros
    // count too: "00443" gives 443, "000443" throws.
    if (!std::isdigit(static_cast<unsigned char>(c)) || text.size() > 5) {
      throw InvalidUrl("the port is not a number: " + std::string(text));
    }
    value = value * 10 + static_cast<unsigned long>(c - '0');
  }
  if (value > 65535) throw InvalidUrl("the port is out of range: " + std::string(text));
  return static_cast<std::uint16_t>(value);
}

bool is_https(std::string_view scheme) {
  return ascii_lower(scheme) == "https";
}

std::uint16_t default_port(std::string_view scheme) {
  return is_https(scheme) ? 443 : 80;
}

}  // namespace pallion::net
