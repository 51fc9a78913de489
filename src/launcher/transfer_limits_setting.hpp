#pragma once

#include <optional>
#include <string_view>

#include "engine/transfer_pace.hpp"

// The transfer limits every run of the launcher uses. A player's launcher
// knows only the built-in ones. A test build also takes shortened ones from
// the environment variable PALLION_TEST_TRANSFER_LIMITS, so that the
// end-to-end tests can watch the packaged launcher give up on a slow server
// within seconds rather than minutes; other builds do not compile that in.
//
// Any thread may call these.
namespace pallion::launcher {

TransferLimits launcher_transfer_limits();

// "BYTES/PERIOD_MS/BASE_MS/RATE": the minimum bytes per period of
// milliseconds, and a document's base time in milliseconds and its rate in
// bytes a second. Nothing for any other text.
std::optional<TransferLimits> parse_transfer_limits(std::string_view text);

}  // namespace pallion::launcher
