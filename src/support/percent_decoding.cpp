/*
 * Turns each "%" and its two hex digits into one byte and copies other characters, "+" included,
 * unchanged.
 */
#include "support/percent_decoding.hpp"

#include "support/digest.hpp"

namespace pallion {

std::optional<std::string> percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // "%41" passes the bound (2 < 3); a cut "%4" does not.
    const std::optional<std::string> byte =
        i + 2 < text.size() ? from_hex(text.substr(i + 1, 2)) : std::nullopt;
    if (!byte) return std::nullopt;
    out += *byte;
    i += 2;
  }
  return out;
}

}  // namespace pallion
