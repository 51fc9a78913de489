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

// nlohmann's own tree builder behind a bound on the nesting depth; the
// parse stops at the first level too deep, before it is built.
class BoundedTree {
 public:
  explicit BoundedTree(Json& root) : tree_(root) {}
  bool too_deep() const { return too_deep_; }

  bool null() { return tree_.null(); }
  bool boolean(bool value) { return tree_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return tree_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return tree_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const std::string& text) {
    return tree_.number_float(value, text);
  }
  bool string(std::string& value) { return tree_.string(value); }
  bool binary(Json::binary_t& value) { return tree_.binary(value); }
  bool start_object(std::size_t size) { return enter() && tree_.start_object(size); }
  bool key(std::string& name) { return tree_.key(name); }
  bool end_object() {
    --depth_;
    return tree_.end_object();
  }
  bool start_array(std::size_t size) { return enter() && tree_.start_array(size); }
  bool end_array() {
    --depth_;
    return tree_.end_array();
  }
  bool parse_error(std::size_t at, const std::string& token, const nlohmann::detail::exception& e) {
    return tree_.parse_error(at, token, e);
  }

 private:
  bool enter() {
    too_deep_ = ++depth_ > JSON_DEPTH_LIMIT;
    return !too_deep_;
  }

  nlohmann::detail::json_sax_dom_parser<Json> tree_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

namespace {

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

Json parse_json_text(std::string_view bytes) {
  std::string converted;
  const std::string_view text = json_utf8(bytes, converted);
  Json root;
  BoundedTree tree(root);
  try {
    if (Json::sax_parse(text.begin(), text.end(), &tree)) return root;
  } catch (const nlohmann::json::exception& e) {
    throw JsonTextError(std::string("not JSON text: ") + e.what());
  }
  if (tree.too_deep())
    throw JsonTextError("not JSON text: nested deeper than " + std::to_string(JSON_DEPTH_LIMIT) +
                        " levels");
  throw JsonTextError("not JSON text");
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
