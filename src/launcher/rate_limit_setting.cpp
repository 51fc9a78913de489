/*
 * Turns a typed limit or a stored setting into bytes a second. A typed number out of range is
 * refused, while a stored one is clamped into range, and a typed limit wins over the settings even
 * when it is 0.
 */
#include "launcher/rate_limit_setting.hpp"

#include <algorithm>
#include <charconv>

namespace pallion::launcher {

std::optional<std::int64_t> parse_rate_limit(std::string_view text) {
  std::int64_t unit = 1;
  if (!text.empty() && (text.back() == 'K' || text.back() == 'k')) unit = 1024;
  if (!text.empty() && (text.back() == 'M' || text.back() == 'm')) unit = 1048576;
  // A lone "K" leaves an empty text here, which is refused below.
  if (unit != 1) text.remove_suffix(1);
  std::int64_t number = 0;
  const char* end = text.data() + text.size();
  auto [stop, failure] = std::from_chars(text.data(), end, number);
  if (text.empty() || failure != std::errc() || stop != end || number < 0) return std::nullopt;
  // Dividing the maximum keeps the product below from overflowing: with "M" the largest number
  // taken is 2^40 / 2^20 = 1048576.
  if (number > MAXIMUM_RATE_LIMIT / unit) return std::nullopt;
  const std::int64_t limit = number * unit;
  if (limit != 0 && limit < MINIMUM_RATE_LIMIT) return std::nullopt;
  return limit;
}

std::int64_t settings_rate_limit(const Json& settings) {
  if (!settings.is_object()) return 0;
  const auto found = settings.find("downloadRateLimit");
  if (found == settings.end()) return 0;
  if (found->is_number_unsigned()) {
    const auto value = found->get<std::uint64_t>();
    if (value == 0) return 0;
    // The cap comes before the cast, since a value beyond the signed range would turn negative in
    // it. A stored 5 becomes 16384.
    return std::clamp<std::int64_t>(
        static_cast<std::int64_t>(std::min<std::uint64_t>(value, MAXIMUM_RATE_LIMIT)),
        MINIMUM_RATE_LIMIT, MAXIMUM_RATE_LIMIT);
  }
  return 0;
}

std::int64_t run_rate_limit(std::optional<std::int64_t> option, const Json& settings) {
  return option ? *option : settings_rate_limit(settings);
}

}  // namespace pallion::launcher
