#include "engine/envelope_reader.hpp"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "engine/update_error.hpp"
#include "engine/verification_messages.hpp"
#include "support/decimal_magnitude.hpp"
#include "support/json_text.hpp"
#include "support/unicode_text.hpp"

namespace pallion {
namespace {

// The envelope cannot be a signed document's: JSON of another shape.
struct WrongShape {};

// A strict reader of JSON text (RFC 8259, as the program's JSON library
// reads it) that keeps only the two members and checks everything else
// without storing it. A general parser would hold every token it reads (a
// string of most of the body, twice over while it grows); this one walks
// the text in place and copies out only what it keeps.
class EnvelopeScan {
 public:
  // With `leave_payload`, a payload without escapes is not copied: its
  // place in `text` is kept instead.
  EnvelopeScan(std::string_view text, bool leave_payload)
      : text_(text), leave_payload_(leave_payload) {}

  EnvelopeInPlace read() {
    skip_space();
    if (at_ == text_.size()) fail("no value");
    if (peek() != '{') throw WrongShape{};
    envelope();
    skip_space();
    // The library reads a NUL byte where a token is due as the end of its
    // input (it reads C strings too), and so does the payload's reader.
    if (at_ != text_.size() && peek() != '\0') fail("text after the envelope");
    if (!payload_ || !signature_) throw WrongShape{};
    return {{std::move(*payload_), std::move(*signature_)}, payload_place_};
  }

 private:
  // A string's text as it stands between its quotes, and whether it holds
  // escapes that must be decoded.
  struct Raw {
    std::string_view text;
    bool escaped = false;
  };

  [[noreturn]] void fail(const std::string& what) const {
    throw JsonTextError("not JSON text: " + what + " at byte " + std::to_string(at_));
  }
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  void expect(char c) {
    if (peek() != c) fail(std::string("'") + c + "' expected");
    ++at_;
  }
  void skip_space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }

  void envelope() {
    members([&](const std::string& name) {
      std::optional<std::string>* kept = name == "payload"     ? &payload_
                                         : name == "signature" ? &signature_
                                                               : nullptr;
      if (!kept) return value(1);
      if (peek() != '"') throw WrongShape{};
      const Raw raw = string();
      const bool left = kept == &payload_ && leave_payload_ && !raw.escaped;
      *kept = left ? std::string() : decoded(raw);
      if (kept == &payload_)
        payload_place_ = left ? std::optional<TextPlace>(place_of(raw.text)) : std::nullopt;
    });
  }

  // The items of an object or an array, between `open` and `close`.
  template <typename Item>
  void items(char open, char close, Item item) {
    expect(open);
    skip_space();
    if (peek() == close) {
      ++at_;
      return;
    }
    for (;;) {
      skip_space();
      item();
      skip_space();
      if (peek() != ',') break;
      ++at_;
    }
    expect(close);
  }

  template <typename OnMember>
  void members(OnMember on_member) {
    items('{', '}', [&] {
      Raw key = string();
      skip_space();
      expect(':');
      skip_space();
      // No name longer than this can decode to one of the kept two.
      on_member(key.text.size() <= 64 ? decoded(key) : std::string());
    });
  }

  void value(std::size_t depth) {
    switch (peek()) {
      case '{':
        if (depth + 1 > JSON_DEPTH_LIMIT) fail("nested too deep");
        return members([&](const std::string&) { value(depth + 1); });
      case '[':
        if (depth + 1 > JSON_DEPTH_LIMIT) fail("nested too deep");
        return items('[', ']', [&] { value(depth + 1); });
      case '"':
        string();
        return;
      case 't':
        return word("true");
      case 'f':
        return word("false");
      case 'n':
        return word("null");
      default:
        return number();
    }
  }

  void word(std::string_view w) {
    if (text_.substr(at_, w.size()) != w) fail("a literal expected");
    at_ += w.size();
  }

  std::size_t digits() {
    std::size_t from = at_;
    while (peek() >= '0' && peek() <= '9') ++at_;
    return at_ - from;
  }

  // The library refuses a number that a double cannot hold, and so does
  // this reader; one too small for a double it takes, as zero.
  void number() {
    const std::size_t from = at_;
    if (peek() == '-') ++at_;
    if (peek() == '0') {
      ++at_;
    } else if (digits() == 0) {
      fail("a value expected");
    }
    if (peek() == '.') {
      ++at_;
      if (digits() == 0) fail("digits expected after '.'");
    }
    if (peek() == 'e' || peek() == 'E') {
      ++at_;
      if (peek() == '+' || peek() == '-') ++at_;
      if (digits() == 0) fail("digits expected in the exponent");
    }
    // A double holds every number below 10^308 and none from 10^309 on.
    const std::string_view number = text_.substr(from, at_ - from);
    const std::optional<long long> magnitude = decimal_magnitude(number);
    if (magnitude && (*magnitude > 308 || (*magnitude == 308 && !fits_double(number))))
      fail("a number beyond a double's range");
  }

  static bool fits_double(std::string_view number) {
    double value = 0;
    const auto read = std::from_chars(number.data(), number.data() + number.size(), value);
    return read.ec == std::errc() && std::isfinite(value);
  }

  Raw string() {
    expect('"');
    const std::size_t from = at_;
    bool escaped = false;
    for (;;) {
      if (at_ >= text_.size()) fail("a string without its end");
      const char c = text_[at_];
      if (c == '"') break;
      if (static_cast<unsigned char>(c) < 0x20) fail("a control character in a string");
      if (c == '\\') {
        escaped = true;
        escape();
      } else {
        ++at_;
      }
    }
    Raw raw{text_.substr(from, at_ - from), escaped};
    ++at_;
    // Escapes are ASCII, so the text between the quotes must be UTF-8 whole.
    if (!valid_utf8(raw.text)) fail("a string that is not UTF-8");
    return raw;
  }

  // One escape, checked; a surrogate must come in a pair.
  void escape() {
    ++at_;
    const char c = peek();
    if (c == 'u') {
      char32_t unit = hex4();
      if (unit >= 0xDC00 && unit <= 0xDFFF) fail("a lone low surrogate");
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (text_.substr(at_, 2) != "\\u") fail("a lone high surrogate");
        ++at_;
        char32_t low = hex4();
        if (low < 0xDC00 || low > 0xDFFF) fail("a lone high surrogate");
      }
      return;
    }
    if (std::string_view("\"\\/bfnrt").find(c) == std::string_view::npos) fail("an unknown escape");
    ++at_;
  }

  // The four hexadecimal digits after "\u" (at_ on the "u").
  char32_t hex4() {
    ++at_;
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i, ++at_) {
      const char c = peek();
      int digit = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
      if (digit < 0) fail("four hexadecimal digits expected");
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return unit;
  }

  // The string's value; escapes were checked when it was read.
  static std::string decoded(const Raw& raw) {
    if (!raw.escaped) return std::string(raw.text);
    std::string out;
    for (std::size_t i = 0; i < raw.text.size(); ++i) {
      const char c = raw.text[i];
      if (c != '\\') {
        out += c;
        continue;
      }
      const char e = raw.text[++i];
      if (e != 'u') {
        out += e == 'b'   ? '\b'
               : e == 'f' ? '\f'
               : e == 'n' ? '\n'
               : e == 'r' ? '\r'
               : e == 't' ? '\t'
                          : e;
        continue;
      }
      char32_t unit = unit_at(raw.text, i + 1);
      i += 4;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (unit_at(raw.text, i + 3) - 0xDC00);
        i += 6;
      }
      append_utf8(out, unit);
    }
    return out;
  }

  TextPlace place_of(std::string_view part) const {
    return {static_cast<std::size_t>(part.data() - text_.data()), part.size()};
  }

  static char32_t unit_at(std::string_view text, std::size_t at) {
    return static_cast<char32_t>(std::stoul(std::string(text.substr(at, 4)), nullptr, 16));
  }

  std::string_view text_;
  const bool leave_payload_;
  std::size_t at_ = 0;
  std::optional<std::string> payload_, signature_;
  std::optional<TextPlace> payload_place_;
};

EnvelopeInPlace scan(std::string_view text, bool leave_payload) {
  try {
    return EnvelopeScan(text, leave_payload).read();
  } catch (const WrongShape&) {
    throw UpdateError(DOCUMENT_UNVERIFIED);
  }
}

}  // namespace

EnvelopeText read_envelope(std::string_view bytes) {
  std::string converted;
  return scan(json_utf8(bytes, converted), false).text;
}

EnvelopeInPlace read_envelope_in_place(std::string_view bytes) {
  std::string converted;
  const std::string_view text = json_utf8(bytes, converted);
  // Places are counted from the start of `bytes`; a text converted from
  // UTF-16 or UTF-32 has none there.
  const bool as_given = text.data() != converted.data();
  EnvelopeInPlace read = scan(text, as_given);
  if (read.payload_place)
    read.payload_place->offset += static_cast<std::size_t>(text.data() - bytes.data());
  return read;
}

}  // namespace pallion
