/*
 * Makes a bare newline the text line end on POSIX.
 */
#include "support/line_end.hpp"

namespace pallion {
const std::string_view TEXT_LINE_END = "\n";
}
