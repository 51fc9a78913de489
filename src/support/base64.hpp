#pragma once

#include <cstddef>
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

// base64_decode into `to`, giving the count of bytes written (at most
// text.size() / 4 * 3). `to` may be `text.data()` itself or lie before it,
// so that a document decodes where it stands: each quad is read before its
// bytes are written, and they never reach a quad not yet read. Fails as
// base64_decode does, with `to` then holding part of the bytes.
std::size_t base64_decode_into(std::string_view text, char* to);

}  // namespace pallion
