/*
 * Reads JSON text in one forward pass and reports it as events to a handler, without building a
 * tree. Reader::read takes token after token and keeps the nesting in a stack of its own instead
 * of recursing, so deep input costs heap memory, not call stack. A handler that answers false
 * stops the reading, and syntax errors reach it through parse_error. Keys, strings and
 * floating-point numbers share one text buffer, so its content lasts only until the next of them
 * is read.
 */
#include "support/json_events.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "support/decimal_magnitude.hpp"
#include "support/digest.hpp"
#include "support/unicode_text.hpp"

namespace pallion {

namespace {

// What a byte inside a string asks of the reader.
enum Kind : unsigned char { PLAIN, QUOTE, ESCAPE, CONTROL, MULTIBYTE };

constexpr std::array<unsigned char, 256> string_kinds() {
  // Entries start as 0, which is PLAIN, so any byte not set below, 0x7F among them, is copied as
  // it stands.
  std::array<unsigned char, 256> kinds{};
  for (int c = 0; c < 0x20; ++c) kinds[c] = CONTROL;
  kinds['"'] = QUOTE;
  kinds['\\'] = ESCAPE;
  for (int c = 0x80; c < 0x100; ++c) kinds[c] = MULTIBYTE;
  return kinds;
}
constexpr std::array<unsigned char, 256> STRING_KINDS = string_kinds();

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

class Reader {
 public:
  Reader(std::string_view text, JsonEvents& events)
      : begin_(text.data()), at_(text.data()), end_(text.data() + text.size()), events_(events) {}

  bool read() {
    // A leading UTF-8 byte order mark is stepped over, but offsets in errors still count its three
    // bytes.
    if (end_ - at_ >= 3 && std::string_view(at_, 3) == "\xEF\xBB\xBF") at_ += 3;
    // True where a value must come next: at the start, after a comma, and in a container just
    // opened that is not empty. False means a value has just ended, so only a comma, a closing
    // bracket or the end fits.
    bool value_due = true;
    for (;;) {
      skip_space();
      if (value_due) {
        if (at_ == end_) return fail("unexpected end of input; expected a value");
        if (*at_ == '{' || *at_ == '[') {
          const Opened opened = open();
          if (opened == Opened::STOPPED) return false;
          // An empty container is already closed, so it counts as a finished value.
          value_due = opened == Opened::FILLED;
          continue;
        }
        if (!scalar()) return false;
        value_due = false;
        continue;
      }
      // The library takes a NUL byte where a token is due for the end of
      // its input (it reads C strings too), so after the value what follows
      // one is not looked at.
      if (open_.empty()) return at_ == end_ || *at_ == '\0' || fail("expected the end of input");
      if (at_ == end_) return fail("unexpected end of input");
      const char closing = open_.back() == OBJECT ? '}' : ']';
      if (*at_ == ',') {
        ++at_;
        if (open_.back() == OBJECT && !member_key()) return false;
        // With a value due again, the bracket in "[1,]" reaches scalar() and is refused;
        // "{"a":1,}" already fails in member_key().
        value_due = true;
      } else if (*at_ == closing) {
        ++at_;
        // value_due stays false, because the closed container is itself a finished value of the
        // one around it.
        open_.pop_back();
        if (!(closing == '}' ? events_.end_object() : events_.end_array())) return false;
      } else {
        return fail(closing == '}' ? "expected ',' or '}'" : "expected ',' or ']'");
      }
    }
  }

 private:
  enum Open : char { OBJECT, ARRAY };
  // What opening a container left: a first value due, the container
  // already closed (it was empty), or the reading stopped.
  enum class Opened { FILLED, EMPTY, STOPPED };

  void skip_space() {
    while (at_ != end_ && is_space(*at_)) ++at_;
  }

  // An object or array: its start, and at once its end when it is empty,
  // else the first member's key.
  Opened open() {
    const bool object = *at_++ == '{';
    if (!(object ? events_.start_object() : events_.start_array())) return Opened::STOPPED;
    skip_space();
    if (at_ != end_ && *at_ == (object ? '}' : ']')) {
      ++at_;
      const bool ended = object ? events_.end_object() : events_.end_array();
      return ended ? Opened::EMPTY : Opened::STOPPED;
    }
    // Pushed only once the container is known to hold something, so each entry still waits for its
    // closing bracket.
    open_.push_back(object ? OBJECT : ARRAY);
    return !object || member_key() ? Opened::FILLED : Opened::STOPPED;
  }

  // Reads a key and its colon, for the first member from open() and for later ones after a comma,
  // and leaves at_ where the value is due.
  bool member_key() {
    skip_space();
    if (at_ == end_ || *at_ != '"') return fail("expected a string as an object's key");
    ++at_;
    if (!read_string() || !events_.key(text_)) return false;
    skip_space();
    if (at_ == end_ || *at_ != ':') return fail("expected ':' after an object's key");
    ++at_;
    return true;
  }

  // The caller has made sure that at_ is not at the end.
  bool scalar() {
    switch (*at_) {
      case '"':
        ++at_;
        return read_string() && events_.string(text_);
      case 't':
        return literal("true") && events_.boolean(true);
      case 'f':
        return literal("false") && events_.boolean(false);
      case 'n':
        return literal("null") && events_.null();
      default:
        if (*at_ == '-' || is_digit(*at_)) return number();
        return fail("invalid literal");
    }
  }

  // What follows the word is left to read(): in "truex" the x fails there, since no token that may
  // come next matches it.
  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size() ||
        std::string_view(at_, word.size()) != word)
      return fail("invalid literal");
    at_ += word.size();
    return true;
  }

  // The string's content after its opening quote, into `text_`, up to and
  // past its closing quote.
  bool read_string() {
    text_.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(at_);
    const auto* end = reinterpret_cast<const unsigned char*>(end_);
    for (;;) {
      // Plain bytes are copied a run at a time. at_ catches up after each run, so that an error
      // points at the byte that stopped it.
      const unsigned char* run = bytes;
      while (bytes != end && STRING_KINDS[*bytes] == PLAIN) ++bytes;
      text_.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(bytes - run));
      at_ = reinterpret_cast<const char*>(bytes);
      if (bytes == end) return fail("unexpected end of input inside a string");
      switch (STRING_KINDS[*bytes]) {
        case QUOTE:
          ++at_;
          return true;
        case ESCAPE:
          if (!escape()) return false;
          break;
        case CONTROL:
          return fail("control character inside a string must be escaped");
        default: {
          const std::size_t length =
              utf8_sequence_length(std::string_view(at_, static_cast<std::size_t>(end_ - at_)));
          if (length == 0) return fail("invalid UTF-8 byte inside a string");
          text_.append(at_, length);
          at_ += length;
        }
      }
      // Escapes and multibyte sequences advance at_, so the scan picks up from there.
      bytes = reinterpret_cast<const unsigned char*>(at_);
    }
  }

  // Four hex digits as a number, or -1 with at_ unmoved when they are cut short or malformed.
  // "20AC" becomes the bytes 0x20 and 0xAC, and 0x20 << 8 | 0xAC gives 0x20AC.
  std::int32_t hex4() {
    if (end_ - at_ < 4) return -1;
    const std::optional<std::string> bytes = from_hex(std::string_view(at_, 4));
    if (!bytes) return -1;
    at_ += 4;
    return static_cast<unsigned char>((*bytes)[0]) << 8 | static_cast<unsigned char>((*bytes)[1]);
  }

  bool escape() {
    ++at_;
    if (at_ == end_) return fail("unexpected end of input inside a string");
    const char c = *at_++;
    switch (c) {
      case '"':
      case '\\':
      case '/':
        text_ += c;
        return true;
      case 'b':
        text_ += '\b';
        return true;
      case 'f':
        text_ += '\f';
        return true;
      case 'n':
        text_ += '\n';
        return true;
      case 'r':
        text_ += '\r';
        return true;
      case 't':
        text_ += '\t';
        return true;
      case 'u':
        return unicode_escape();
      default:
        return fail("invalid escape inside a string");
    }
  }

  // After "\u": a code point, or a surrogate pair written as two escapes.
  bool unicode_escape() {
    const std::int32_t first = hex4();
    if (first < 0) return fail("'\\u' must be followed by 4 hexadecimal digits");
    if (first >= 0xDC00 && first <= 0xDFFF)
      return fail("a low surrogate must follow a high surrogate");
    // Outside the surrogate range one escape is a whole code point.
    if (first < 0xD800 || first > 0xDBFF) {
      append_utf8(text_, static_cast<char32_t>(first));
      return true;
    }
    if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u')
      return fail("a high surrogate must be followed by a low surrogate");
    at_ += 2;
    const std::int32_t second = hex4();
    // The -1 of a failed hex4() is below 0xDC00, so this test catches missing digits too.
    if (second < 0xDC00 || second > 0xDFFF)
      return fail("a high surrogate must be followed by a low surrogate");
    // For D83D and DE00: 0x10000 + (0x3D << 10) + 0x200 is 0x1F600.
    append_utf8(text_,
                static_cast<char32_t>(0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00)));
    return true;
  }

  void skip_digits() {
    while (at_ != end_ && is_digit(*at_)) ++at_;
  }

  // -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?; an integer that fits 64
  // bits is one, any other number a double, as the library reads them.
  bool number() {
    const char* start = at_;
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    if (at_ == end_ || !is_digit(*at_)) return fail("invalid number");
    // Nothing is taken after a leading 0, so "012" ends here at the 0 and read() fails on the 1.
    if (*at_++ != '0') skip_digits();
    bool integer = true;
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      if (at_ == end_ || !is_digit(*at_)) return fail("invalid number: a digit must follow '.'");
      skip_digits();
      integer = false;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (at_ == end_ || !is_digit(*at_)) return fail("invalid number: a digit must follow 'e'");
      skip_digits();
      integer = false;
    }
    // Negative integers are read as signed and the others as unsigned, which reaches up to 2^64 -
    // 1. One that does not fit falls through to floating(): 18446744073709551616 becomes a double.
    if (integer) {
      if (negative) {
        std::int64_t value = 0;
        if (std::from_chars(start, at_, value).ec == std::errc())
          return events_.number_integer(value);
      } else {
        std::uint64_t value = 0;
        if (std::from_chars(start, at_, value).ec == std::errc())
          return events_.number_unsigned(value);
      }
    }
    return floating(start);
  }

  bool floating(const char* start) {
    // Keeps the number's own spelling, which the handler gets beside the value and the overflow
    // message quotes.
    text_.assign(start, at_);
    double value = 0;
    const std::from_chars_result read = std::from_chars(start, at_, value);
    // from_chars gives this same error for a number too large and one too small and leaves `value`
    // alone, so the text has to decide.
    if (read.ec == std::errc::result_out_of_range) {
      if (overflows(start)) {
        return fail_with(nlohmann::json::out_of_range::create(
            406, "number overflow parsing '" + text_ + "'", nullptr));
      }
      value = *start == '-' ? -0.0 : 0.0;  // what strtod gives for a number too small
    } else if (read.ec != std::errc() || read.ptr != at_ || !std::isfinite(value)) {
      return fail("invalid number");
    }
    return events_.number_float(value, text_);
  }

  // Whether a number that is out of a double's range is too large rather
  // than too small: its first significant digit stands at or above 10^1.
  bool overflows(const char* start) const {
    const auto magnitude = decimal_magnitude(std::string_view(start, at_ - start));
    // The two cases lie far apart, so the exact limit matters little: 1e400 has magnitude 400, and
    // 1e-400 has -400.
    return magnitude && *magnitude >= 1;
  }

  // Reports a syntax error at at_, so callers leave at_ where the trouble is before they call it.
  bool fail(const char* what) {
    const auto at = static_cast<std::size_t>(at_ - begin_);
    return fail_with(nlohmann::json::parse_error::create(
        101, nlohmann::detail::position_t{at, at, 0},
        "syntax error at byte " + std::to_string(at) + ": " + what, nullptr));
  }

  template <typename Failure>
  bool fail_with(const Failure& failure) {
    const auto at = static_cast<std::size_t>(at_ - begin_);
    // At the end of the text there is no byte to show, so the token is empty.
    const std::string token(at_, at_ == end_ ? 0 : 1);
    return events_.parse_error(at, token, failure);
  }

  const char* const begin_;
  // The next byte to read. The text need not end in a NUL, so at_ is compared with end_ before it
  // is read, on the spot or by the caller.
  const char* at_;
  const char* const end_;
  JsonEvents& events_;
  // Containers entered and not yet closed, the innermost last. Empty once a value has ended means
  // that the whole document is read.
  std::vector<Open> open_;
  std::string text_;
};

}  // namespace

bool read_json_events(std::string_view text, JsonEvents& events) {
  return Reader(text, events).read();
}

}  // namespace pallion
