#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>

// Texts near JSON, made from its grammar with a bias toward the places where
// a reader may part from the library: numbers at the bounds of 64 bits and of
// a double's range and long digit runs, UTF-8 sequences at the edges of their
// ranges or overlong, cut or encoding surrogates, \u escapes of every kind of
// surrogate, white space JSON does not allow, NUL bytes, byte-order marks
// whole and partial, and every structural mistake now and then. A few texts
// in three are JSON. The same seed makes the same texts on every system.
//
// One maker per thread.
namespace pallion::testbench {

class JsonNearTexts {
 public:
  explicit JsonNearTexts(std::uint32_t seed) : random_(seed) {}

  std::string next() {
    using namespace std::string_literals;
    std::string out;
    if (below(10) == 0) out += "\xEF\xBB\xBF"s.substr(0, 1 + below(3));
    space(out);
    value(out, 0);
    space(out);
    if (below(10) == 0) out += pick({"\0"s, "x"s, ","s, "]"s, "}"s, "\0junk"s, " 1"s, "\"\""s});
    if (below(8) == 0 && !out.empty()) out.resize(below(out.size()));
    if (below(10) == 0) out.insert(below(out.size() + 1), 1, static_cast<char>(below(256)));
    return out;
  }

 private:
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(random_() % n); }
  template <typename T>
  T pick(std::initializer_list<T> list) {
    return list.begin()[below(list.size())];
  }

  void space(std::string& out) {
    using namespace std::string_literals;
    while (below(3) == 0) {
      out += below(20) ? pick({" "s, "\t"s, "\n"s, "\r"s})
                       : pick({"\v"s, "\f"s, "\xC2\xA0"s, "\xEF\xBB\xBF"s, "\0"s});
    }
  }

  void digits(std::string& out, std::size_t n, bool nonzero_first) {
    for (std::size_t i = 0; i < n; ++i)
      out += static_cast<char>('0' + (i == 0 && nonzero_first ? 1 + below(9) : below(10)));
  }

  std::size_t run_length() {
    switch (below(8)) {
      case 0:
        return 15 + below(10);
      case 1:
        return 300 + below(500);
      default:
        return 1 + below(4);
    }
  }

  void number(std::string& out) {
    if (below(2)) out += '-';
    switch (below(7)) {
      case 0:
        out += '0';
        break;
      case 1:
        // The bounds of 64 bits, and leading digits of a double's extremes.
        out += pick({"9223372036854775807", "9223372036854775808", "9223372036854775806",
                     "18446744073709551615", "18446744073709551616", "18446744073709551614",
                     "99999999999999999999", "10000000000000000000", "17976931348623157",
                     "24703282292062327", "49406564584124654", "22250738585072014"});
        break;
      default:
        digits(out, run_length(), true);
    }
    if (below(3) == 0) {
      out += '.';
      if (below(6) == 0) out += std::string(below(30), '0');
      digits(out, run_length(), false);
    }
    if (below(3) == 0) {
      out += below(2) ? 'e' : 'E';
      if (below(2)) out += below(2) ? '+' : '-';
      switch (below(5)) {
        case 0:
          out += std::to_string(290 + below(50));
          break;
        case 1:
          digits(out, 2 + below(20), false);
          break;
        default:
          digits(out, 1 + below(3), false);
      }
    }
    if (below(40) == 0) out += pick({'.', 'e', '-', '0', 'x', '+'});
  }

  // Four hex digits after "\u", most often a surrogate.
  void hex4(std::string& out) {
    std::size_t unit = 0;
    switch (below(6)) {
      case 0:
        unit = 0xD800 + below(0x400);
        break;
      case 1:
        unit = 0xDC00 + below(0x400);
        break;
      case 2:
        unit = below(0x80);
        break;
      default:
        unit = below(0x10000);
    }
    const char* const hex = below(2) ? "0123456789abcdef" : "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[unit >> shift & 0xF];
    if (below(50) == 0) out[out.size() - 1 - below(4)] = pick({'g', 'G', '"', ' '});
  }

  static void utf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }

  void character(std::string& out) {
    std::uint32_t c = 0;
    switch (below(5)) {
      case 0:
        c = static_cast<std::uint32_t>(0x80 + below(0x780));
        break;
      case 1:
        c = static_cast<std::uint32_t>(0x800 + below(0xF800));
        break;
      case 2:
        c = static_cast<std::uint32_t>(0x10000 + below(0x100000));
        break;
      case 3:
        c = pick(
            {0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFEu, 0xFFFFu, 0xFEFFu, 0x10000u, 0x10FFFFu});
        break;
      default:
        c = static_cast<std::uint32_t>(0xD800 +
                                       below(0x800));  // a surrogate, which UTF-8 may not hold
    }
    std::string sequence;
    utf8(sequence, c);
    if (below(6) == 0) sequence.pop_back();
    if (below(8) == 0) sequence[0] = static_cast<char>(0xC0 + below(64));
    out += sequence;
  }

  void string(std::string& out) {
    out += '"';
    const std::size_t parts = below(4) == 0 ? below(40) : below(6);
    for (std::size_t part = 0; part < parts; ++part) {
      switch (below(10)) {
        case 0:
          out += '\\';
          out += "\"\\/bfnrtu0xU'"[below(13)];
          if (out.back() == 'u') hex4(out);
          break;
        case 1:
          out += "\\u";
          hex4(out);
          if (below(2)) {
            out += "\\u";
            hex4(out);
          }
          break;
        case 2:
          out += static_cast<char>(below(256));
          break;
        case 3:
          character(out);
          break;
        case 4:
          out += pick({"\xC0\x80", "\xC1\xBF", "\xE0\x9F\xBF", "\xF0\x8F\xBF\xBF",
                       "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8\x88\x80\x80\x80",
                       "\xED\xA0\x80", "\xED\xBF\xBF", "\xEF\xBB\xBF", "\x7F"});
          break;
        default: {
          const std::size_t n = below(8) == 0 ? 100 + below(300) : 1 + below(5);
          for (std::size_t i = 0; i < n; ++i) {
            const char c = static_cast<char>(0x20 + below(0x5F));
            out += c == '"' || c == '\\' ? 'q' : c;
          }
        }
      }
    }
    if (below(30)) out += '"';
  }

  // Members and items, now and then without a comma, a colon or an end.
  void value(std::string& out, int depth) {
    switch (below(depth > 6 ? 6 : 9)) {
      case 0:
        out += pick({"true", "false", "null", "tru", "nul", "nulll", "True", "fals"});
        break;
      case 1:
      case 2:
        number(out);
        break;
      case 3:
      case 4:
      case 5:
        string(out);
        break;
      case 6:
      case 7:
        container(out, '[', ']', true, [&] { value(out, depth + 1); });
        break;
      default:
        container(out, '{', '}', false, [&] { member(out, depth); });
    }
  }

  // Up to four elements between `open` and `close`, now and then with a
  // separator or the closing bracket missing, or (where `trailing`) a
  // separator after the last.
  template <typename Element>
  void container(std::string& out, char open, char close, bool trailing, Element element) {
    out += open;
    space(out);
    const std::size_t n = below(5);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) {
        if (below(40)) out += ',';
        space(out);
      }
      element();
      space(out);
    }
    if (trailing && below(40) == 0) out += ',';
    if (below(30)) out += close;
  }

  // An object's member: now and then a key that is no string, or no colon.
  void member(std::string& out, int depth) {
    if (below(40) == 0) {
      value(out, depth + 1);
    } else if (below(3)) {
      out += pick({"\"a\"", "\"b\"", "\"\""});
    } else {
      string(out);
    }
    space(out);
    if (below(40)) out += ':';
    space(out);
    value(out, depth + 1);
  }

  std::mt19937 random_;
};

}  // namespace pallion::testbench
