#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pallion {

// The bytes that a percent-encoded text (a URL's user name, password or
// path) stands for; nothing when a "%" is not followed by two hex digits.
std::optional<std::string> percent_decoded(std::string_view text);

}  // namespace pallion
