#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "support/json_text.hpp"

// The player's download rate limit: `--limit-rate` on the command line, else
// "downloadRateLimit" in launcher.json, in bytes a second; 0 or absent for
// none. A launcher that knows neither ignores the key, as it ignores every
// key it does not know.
//
// Functions without state; any thread may call them.
namespace pallion::launcher {

// The smallest limit taken. Below it the engine's own rule for a stalled
// transfer (16 KiB a minute per download, six at once) would end the
// downloads that the limit slows, and no honest update is that slow.
inline constexpr std::int64_t MINIMUM_RATE_LIMIT = 16384;
// The largest, far beyond any line, so that no sum overflows.
inline constexpr std::int64_t MAXIMUM_RATE_LIMIT = std::int64_t{1} << 40;

// "0", or a decimal number of bytes a second from MINIMUM_RATE_LIMIT to
// MAXIMUM_RATE_LIMIT, optionally followed by "K" or "M" (1024 or 1048576,
// either letter case). Nothing for any other text.
std::optional<std::int64_t> parse_rate_limit(std::string_view text);

// launcher.json's "downloadRateLimit": a non-negative integer, raised to
// MINIMUM_RATE_LIMIT when it lies between 0 and it, lowered to
// MAXIMUM_RATE_LIMIT above it; 0 for a missing key or a value of another
// kind, as the file's other settings fall back to their defaults.
std::int64_t settings_rate_limit(const Json& settings);

// The limit of a run: the option's when given, else the settings'.
std::int64_t run_rate_limit(std::optional<std::int64_t> option, const Json& settings);

}  // namespace pallion::launcher
