#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// Splitting of an address by the generic URI syntax (RFC 3986, appendix B).
// No part is decoded: percent-escapes stay as written, so that address
// rules compare exactly what the server will see.
namespace pallion::net {

// A port that is not a decimal number from 0 to 65535.
class InvalidUrl : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

struct SplitUrl {
  std::string scheme;                   // as written, without the ":"
  std::string netloc;                   // the authority between "//" and the path, as written
  std::optional<std::string> userinfo;  // before the last "@" of netloc, when there is one
  std::string host;                     // lower case, without the brackets of an IPv6 literal
  std::string port_text;                // after the host's ":", as written; empty when none
  std::string path;
  std::string query;     // without the "?"
  std::string fragment;  // without the "#"

  // The port as a number, absent when none is written. Throws InvalidUrl
  // for a port that is not a decimal number from 0 to 65535.
  std::optional<std::uint16_t> port() const;
};

// Never fails: every text splits, as the generic syntax allows.
SplitUrl split_url(std::string_view url);

// Whether the scheme is "https", compared without case as schemes are.
bool is_https(std::string_view scheme);

// The text with ASCII letters in lower case, as schemes and host names
// compare.
std::string ascii_lower(std::string_view text);

// 443 for "https", 80 for anything else; the scheme compared without case.
std::uint16_t default_port(std::string_view scheme);

}  // namespace pallion::net
