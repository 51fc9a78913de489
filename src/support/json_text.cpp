#include "support/json_text.hpp"

#include <cstdint>
#include <optional>

#include "support/line_end.hpp"
#include "support/unicode_text.hpp"

namespace pallion {
namespace {

enum class Encoding { UTF8, UTF8_BOM, UTF16, UTF16_BE, UTF16_LE, UTF32, UTF32_BE, UTF32_LE };

bool starts_with(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// The same decision a JSON reader makes from the first bytes: a byte-order
// mark names the encoding; otherwise ASCII's zero bytes show it, since JSON
// text begins with an ASCII character.
Encoding detect(std::string_view b) {
  using namespace std::string_view_literals;
  if (starts_with(b, "\x00\x00\xFE\xFF"sv) || starts_with(b, "\xFF\xFE\x00\x00"sv))
    return Encoding::UTF32;
  if (starts_with(b, "\xFE\xFF"sv) || starts_with(b, "\xFF\xFE"sv)) return Encoding::UTF16;
  if (starts_with(b, "\xEF\xBB\xBF"sv)) return Encoding::UTF8_BOM;
  if (b.size() >= 4) {
    if (b[0] == 0) return b[1] ? Encoding::UTF16_BE : Encoding::UTF32_BE;
    if (b[1] == 0) return (b[2] || b[3]) ? Encoding::UTF16_LE : Encoding::UTF32_LE;
  } else if (b.size() == 2) {
    if (b[0] == 0) return Encoding::UTF16_BE;
    if (b[1] == 0) return Encoding::UTF16_LE;
  }
  return Encoding::UTF8;
}

std::string to_utf8(std::string_view b) {
  switch (detect(b)) {
    case Encoding::UTF8:
      return std::string(b);
    case Encoding::UTF8_BOM:
      return std::string(b.substr(3));
    case Encoding::UTF16:
      return utf16_to_utf8(b.substr(2), b[0] == '\xFE');
    case Encoding::UTF16_BE:
      return utf16_to_utf8(b, true);
    case Encoding::UTF16_LE:
      return utf16_to_utf8(b, false);
    case Encoding::UTF32:
      return utf32_to_utf8(b.substr(4), b[0] == '\x00');
    case Encoding::UTF32_BE:
      return utf32_to_utf8(b, true);
    case Encoding::UTF32_LE:
      return utf32_to_utf8(b, false);
  }
  return std::string(b);
}

}  // namespace

Json parse_json_text(std::string_view bytes) {
  std::string text;
  try {
    text = to_utf8(bytes);
  } catch (const UnicodeError& e) {
    throw JsonTextError(std::string("not JSON text: ") + e.what());
  }
  try {
    return Json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw JsonTextError(std::string("not JSON text: ") + e.what());
  }
}

std::string compact_json(const Json& value) {
  return value.dump(-1, ' ', true);
}

std::string people_json(const Json& value) {
  std::string text = value.dump(2, ' ', true);
  if (TEXT_LINE_END == "\n") return text;
  // Every newline of the dump is a line break: ensure_ascii escapes those
  // inside strings.
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n')
      out += TEXT_LINE_END;
    else
      out += c;
  }
  return out;
}

}  // namespace pallion
