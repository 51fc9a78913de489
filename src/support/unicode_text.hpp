#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// Conversions between the Unicode encodings the engine meets, and full case
// folding for comparing names the way a case-insensitive file system would.
namespace pallion {

class UnicodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Strict decoders: a lone surrogate, a code point above U+10FFFF or a cut
// code unit is an error, never replaced.
std::string utf16_to_utf8(std::string_view bytes, bool big_endian);
std::string utf32_to_utf8(std::string_view bytes, bool big_endian);

// Appends the UTF-8 form of one scalar value.
void append_utf8(std::string& out, char32_t code_point);

// Whether bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool valid_utf8(std::string_view bytes);

// The length of the well-formed UTF-8 sequence that `bytes` begin with, by
// the same rules; 0 when they begin with none (or are empty).
std::size_t utf8_sequence_length(std::string_view bytes);

// Unicode full case folding (ß folds to "ss"); the input must be valid UTF-8.
std::string casefold(std::string_view utf8);

// Code page 437, the ZIP format's name encoding when the UTF-8 flag is off.
std::string cp437_to_utf8(std::string_view bytes);

}  // namespace pallion
