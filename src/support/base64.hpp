#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Base64 of the standard alphabet (RFC 4648, "+" and "/").
namespace pallion {

class InvalidBase64 : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

std::string base64_encode(std::string_view bytes);

// Strict decoding: "=" padding required, no white space or other characters,
// nothing after the padding, and unused bits of the last character zero, so
// that each byte string has exactly one accepted text.
std::string base64_decode(std::string_view text);

}  // namespace pallion
