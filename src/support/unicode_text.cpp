/*
 * Turns UTF-16, UTF-32 and code page 437 bytes into UTF-8, checks UTF-8 and folds case. Each
 * decoder reduces its input to code points and passes them to append_utf8, which checks nothing,
 * so bad values must be refused before that call. Checking and folding rely on utf8proc, but scan
 * for ASCII first to spare library calls. The decoders and casefold report bad input by throwing
 * UnicodeError, the two UTF-8 checks by their return value. No state is kept between calls.
 */
#include "support/unicode_text.hpp"

#include <utf8proc.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

namespace pallion {
namespace {

// Gathers the bytes most significant first, so little-endian input is read from its far end: 3D D8
// gives 0xD83D. The caller must make sure that at + width stays within b.
uint32_t unit(std::string_view b, size_t at, size_t width, bool big_endian) {
  uint32_t v = 0;
  for (size_t i = 0; i < width; ++i) {
    auto byte = static_cast<uint8_t>(b[at + (big_endian ? i : width - 1 - i)]);
    v = (v << 8) | byte;
  }
  return v;
}

bool is_surrogate(uint32_t c) {
  return c >= 0xD800 && c <= 0xDFFF;
}

// How many bytes from the start are ASCII, eight at a time where it can:
// signed documents and file names are mostly ASCII, and the library's
// decoder takes one code point per call.
std::size_t ascii_prefix(std::string_view b) {
  constexpr std::uint64_t HIGH_BITS = 0x8080808080808080u;
  std::size_t at = 0;
  for (; at + 8 <= b.size(); at += 8) {
    std::uint64_t word;
    // The text may start at any address, so the word is copied rather than read through a cast
    // pointer.
    std::memcpy(&word, b.data() + at, 8);
    // Leaves `at` at the start of this word; the byte loop below then finds the exact end, and
    // also covers a tail shorter than eight bytes.
    if (word & HIGH_BITS) break;
  }
  while (at < b.size() && static_cast<unsigned char>(b[at]) < 0x80) ++at;
  return at;
}

}  // namespace

// The caller must pass a scalar value: a surrogate would be encoded as three bytes without
// complaint. For example, 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf16_to_utf8(std::string_view b, bool big_endian) {
  if (b.size() % 2) throw UnicodeError("UTF-16 text cut in the middle of a code unit");
  std::string out;
  out.reserve(b.size());
  for (size_t i = 0; i < b.size(); i += 2) {
    uint32_t c = unit(b, i, 2, big_endian);
    // A valid pair's low half is skipped below, so one met here has no high half before it.
    if (c >= 0xDC00 && c <= 0xDFFF) throw UnicodeError("UTF-16 text with a lone low surrogate");
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 4 > b.size()) throw UnicodeError("UTF-16 text with a lone high surrogate");
      uint32_t low = unit(b, i + 2, 2, big_endian);
      if (low < 0xDC00 || low > 0xDFFF)
        throw UnicodeError("UTF-16 text with a lone high surrogate");
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    append_utf8(out, c);
  }
  return out;
}

std::string utf32_to_utf8(std::string_view b, bool big_endian) {
  if (b.size() % 4) throw UnicodeError("UTF-32 text cut in the middle of a code unit");
  std::string out;
  out.reserve(b.size() / 2);
  for (size_t i = 0; i < b.size(); i += 4) {
    uint32_t c = unit(b, i, 4, big_endian);
    // UTF-32 has no pairs, so any surrogate is an error here.
    if (c > 0x10FFFF || is_surrogate(c))
      throw UnicodeError("UTF-32 text with an invalid code point");
    append_utf8(out, c);
  }
  return out;
}

bool valid_utf8(std::string_view b) {
  while (!b.empty()) {
    b.remove_prefix(ascii_prefix(b));
    if (b.empty()) break;
    const std::size_t n = utf8_sequence_length(b);
    if (n == 0) return false;
    b.remove_prefix(n);
  }
  return true;
}

std::size_t utf8_sequence_length(std::string_view bytes) {
  if (bytes.empty()) return 0;
  utf8proc_int32_t c;
  const utf8proc_ssize_t n =
      utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(bytes.data()),
                       static_cast<utf8proc_ssize_t>(bytes.size()), &c);
  // utf8proc reports malformed input as a negative number, which becomes 0 here; valid_utf8 relies
  // on a nonzero length to move forward.
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::string casefold(std::string_view utf8) {
  // Unicode folds no ASCII letter but A to Z.
  if (ascii_prefix(utf8) == utf8.size()) {
    std::string folded(utf8);
    for (char& c : folded) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return folded;
  }
  utf8proc_uint8_t* folded = nullptr;
  utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(utf8.data()),
                                    static_cast<utf8proc_ssize_t>(utf8.size()), &folded,
                                    static_cast<utf8proc_option_t>(UTF8PROC_CASEFOLD));
  if (n < 0) throw UnicodeError(utf8proc_errmsg(n));
  // utf8proc_map allocates the result with malloc, so it is held here before building the string,
  // which may throw.
  std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> hold(folded, &std::free);
  return std::string(reinterpret_cast<const char*>(folded), static_cast<size_t>(n));
}

std::string cp437_to_utf8(std::string_view bytes) {
  // The upper half of code page 437; the lower half is ASCII.
  static constexpr std::array<char16_t, 128> HIGH = {
      0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8,
      0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2,
      0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1,
      0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD,
      0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562,
      0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534,
      0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560,
      0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
      0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393,
      0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6,
      0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0,
      0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto b = static_cast<uint8_t>(ch);
    // Byte 0x80 takes HIGH[0], 0x00C7, and is written as C3 87. Every byte value has a mapping, so
    // no input is refused.
    append_utf8(out, b < 0x80 ? char32_t{b} : char32_t{HIGH[b - 0x80]});
  }
  return out;
}

}  // namespace pallion
