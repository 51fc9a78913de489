#include "support/json_text.hpp"

#include <cstdint>
#include <optional>

#include "support/json_tree_builder.hpp"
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

std::string_view convert(std::string_view b, std::string& converted) {
  switch (detect(b)) {
    case Encoding::UTF8:
      return b;
    case Encoding::UTF8_BOM:
      return b.substr(3);
    case Encoding::UTF16:
      converted = utf16_to_utf8(b.substr(2), b[0] == '\xFE');
      break;
    case Encoding::UTF16_BE:
      converted = utf16_to_utf8(b, true);
      break;
    case Encoding::UTF16_LE:
      converted = utf16_to_utf8(b, false);
      break;
    case Encoding::UTF32:
      converted = utf32_to_utf8(b.substr(4), b[0] == '\x00');
      break;
    case Encoding::UTF32_BE:
      converted = utf32_to_utf8(b, true);
      break;
    case Encoding::UTF32_LE:
      converted = utf32_to_utf8(b, false);
      break;
  }
  return converted;
}

}  // namespace

std::string_view json_utf8(std::string_view bytes, std::string& converted) {
  try {
    return convert(bytes, converted);
  } catch (const UnicodeError& e) {
    throw JsonTextError(std::string("not JSON text: ") + e.what());
  }
}

void refuse_deep_json() {
  throw JsonTextError("not JSON text: nested deeper than " + std::to_string(JSON_DEPTH_LIMIT) +
                      " levels");
}

Json parse_utf8_json(std::string_view text) {
  Json root;
  JsonTreeBuilder tree(root);
  // Every failure of the text itself is thrown by the builder.
  parse_utf8_events(text, tree);
  return root;
}

Json parse_json_text(std::string_view bytes) {
  std::string converted;
  const std::string_view text = json_utf8(bytes, converted);
  try {
    return parse_utf8_json(text);
  } catch (const nlohmann::json::exception& e) {
    throw JsonTextError(std::string("not JSON text: ") + e.what());
  }
}

std::string compact_json(const Json& value) {
  return value.dump(-1, ' ', true);
}

std::string people_json(const Json& value) {
  // Text that is not UTF-8 (a folder name in another encoding) is shown
  // with replacement characters rather than making the record unwritable.
  std::string text = value.dump(2, ' ', true, Json::error_handler_t::replace);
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
