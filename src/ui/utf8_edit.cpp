#include "ui/utf8_edit.hpp"

namespace pallion::ui {
namespace {

bool continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the code point that starts with lead, by its bit pattern.
std::size_t sequence_length(char lead) {
  const auto b = static_cast<unsigned char>(lead);
  if (b >= 0xF0 && b < 0xF8) return 4;
  if (b >= 0xE0) return b < 0xF0 ? 3 : 1;
  if (b >= 0xC0) return 2;
  return 1;
}

}  // namespace

void drop_last_code_point(std::string& text) {
  if (text.empty()) return;
  std::size_t start = text.size() - 1;
  // Back over at most three continuation bytes to the lead byte, and take it
  // only when it really starts a sequence that long.
  while (start > 0 && text.size() - start < 4 && continuation(text[start])) --start;
  if (continuation(text[start]) || sequence_length(text[start]) != text.size() - start) {
    start = text.size() - 1;
  }
  text.erase(start);
}

void drop_first_code_point(std::string& text) {
  if (text.empty()) return;
  std::size_t length = sequence_length(text[0]);
  std::size_t valid = 1;
  while (valid < length && valid < text.size() && continuation(text[valid])) ++valid;
  text.erase(0, valid == length ? length : 1);
}

std::size_t code_point_count(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size();) {
    std::string rest = text.substr(i, 4);
    const std::size_t before = rest.size();
    drop_first_code_point(rest);
    i += before - rest.size();
    ++count;
  }
  return count;
}

}  // namespace pallion::ui
