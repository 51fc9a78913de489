/*
 * Reads the two parts of a request that come from the client as free text and decide which bytes
 * are sent. Targets are split at slashes first and decoded afterwards, so each check sees the
 * final characters of a single component. Ranges are parsed strictly, and doubtful text falls back
 * to the whole body instead of an error. Results are returned as values, with no shared state.
 */
#include "support/origin_request.hpp"

#include <algorithm>
#include <charconv>

namespace pallion::testbench {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes one segment; nullopt for a broken escape or a NUL byte.
std::optional<std::string> percent_decode(std::string_view segment) {
  std::string out;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    char c = segment[i];
    if (c == '%') {
      // Both digits must be present: "%4" is refused, while "%41" just fits.
      if (i + 2 >= segment.size()) return std::nullopt;
      int high = hex_value(segment[i + 1]), low = hex_value(segment[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      // "%2e" becomes 2 * 16 + 14 = 46, a dot, so the caller's ".." test also catches escaped
      // dots. Decoding happens once: "%252e" stays the text "%2e".
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (c == '\0') return std::nullopt;
    out += c;
  }
  return out;
}

std::optional<std::uint64_t> read_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text and fit 64 bits. Signs and spaces are refused, as
  // from_chars accepts neither for an unsigned type.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string_view target_path_text(std::string_view target) {
  return target.substr(0, target.find_first_of("?#"));
}

TargetPath decode_target(std::string_view target) {
  std::string_view path = target_path_text(target);
  if (path.empty() || path.front() != '/') return {.relative = std::nullopt, .refusal = 400};
  std::filesystem::path relative;
  std::size_t start = 1;
  // The bound includes path.size() so that "/" and a trailing slash give one last empty segment,
  // which is skipped.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    auto segment = percent_decode(path.substr(start, end - start));
    if (!segment || *segment == "..") return {.relative = std::nullopt, .refusal = 400};
    // A decoded slash would smuggle a separator past the ".." test above.
    if (segment->find('/') != std::string::npos) return {.relative = std::nullopt, .refusal = 400};
    if (!segment->empty() && *segment != ".") relative /= *segment;
    start = end + 1;
  }
  return {.relative = relative, .refusal = 0};
}

RangeAsk read_range(std::string_view header, std::uint64_t total) {
  constexpr std::string_view unit = "bytes=";
  if (header.substr(0, unit.size()) != unit) return {};
  std::string_view spec = header.substr(unit.size());
  std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return {};
  auto first = read_number(spec.substr(0, dash));
  auto last = read_number(spec.substr(dash + 1));
  if (!first) {
    // A suffix range: the last n bytes.
    if (dash != 0 || !last) return {};
    if (*last == 0 || total == 0) return {.kind = RangeAsk::Kind::UNSATISFIABLE};
    // Of 10 bytes, "-3" gives 7 to 9, and "-50" is cut to the whole, 0 to 9.
    std::uint64_t length = std::min(*last, total);
    return {.kind = RangeAsk::Kind::PART, .first = total - length, .last = total - 1};
  }
  // Tells "2-", which is open-ended, from "2-x". It also drops lists: in "0-1,4-5" the text after
  // the first dash is not a number.
  if (dash + 1 < spec.size() && !last) return {};
  if (last && *last < *first) return {};
  // An empty body always stops here, so total - 1 below cannot wrap around.
  if (*first >= total) return {.kind = RangeAsk::Kind::UNSATISFIABLE};
  std::uint64_t end = last ? std::min(*last, total - 1) : total - 1;
  return {.kind = RangeAsk::Kind::PART, .first = *first, .last = end};
}

}  // namespace pallion::testbench
