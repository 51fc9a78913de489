#include "engine/name_rules.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "engine/update_error.hpp"
#include "support/unicode_text.hpp"

namespace pallion {

namespace {

constexpr std::string_view BAD_SEGMENT = "Caminho inválido na atualização.";
constexpr std::string_view RESERVED = "Nome reservado na atualização.";
constexpr std::string_view OUTSIDE = "Arquivo fora da instalação do jogo.";

[[noreturn]] void fail(std::string_view message) {
  throw UpdateError(std::string(message));
}

// Bytes that are not UTF-8 are not text, so they fail like a name that holds
// a forbidden character; every later rule and the case folding of the
// duplicate test can then rely on well-formed text.
bool acceptable_characters(std::string_view name) {
  if (!valid_utf8(name)) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '\\' || c == ':' || byte < 32;
  });
}

bool acceptable_segment(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..") return false;
  return segment.back() != ' ' && segment.back() != '.';
}

// Windows opens a device instead of a file for these names, whatever
// extension follows them, so they may stand as no segment of a name.
bool reserved_device(std::string_view segment) {
  const std::string_view stem = segment.substr(0, segment.find('.'));
  std::string upper(stem);
  // Only ASCII letters can spell a device name; upper-casing the ASCII range
  // alone is therefore enough.
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
  static constexpr std::array<std::string_view, 4> PLAIN = {"CON", "PRN", "AUX", "NUL"};
  if (std::find(PLAIN.begin(), PLAIN.end(), upper) != PLAIN.end()) return true;
  const bool numbered = upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT"));
  return numbered && upper[3] >= '0' && upper[3] <= '9';
}

bool inside_layout(const std::vector<std::string_view>& segments, std::string_view name,
                   const Layout& layout) {
  if (layout.files().contains(name)) return true;
  return segments.size() >= 2 && layout.folders().contains(segments.front());
}

}  // namespace

std::vector<std::string_view> name_segments(std::string_view name) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    segments.push_back(name.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return segments;
}

std::string relative(std::string_view name, const Layout& layout) {
  if (!acceptable_characters(name)) fail(INVALID_NAME_MESSAGE);
  const std::vector<std::string_view> segments = name_segments(name);
  if (!std::all_of(segments.begin(), segments.end(), acceptable_segment)) fail(BAD_SEGMENT);
  if (std::any_of(segments.begin(), segments.end(), reserved_device)) fail(RESERVED);
  if (!inside_layout(segments, name, layout)) fail(OUTSIDE);
  return std::string(name);
}

}  // namespace pallion
