#pragma once

#include <string_view>

namespace pallion {

// How the platform's text files end their lines: files for people use it.
extern const std::string_view TEXT_LINE_END;

}  // namespace pallion
