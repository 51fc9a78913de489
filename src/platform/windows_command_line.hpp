#pragma once

#include <string>
#include <vector>

// Windows hands a program one command line, which the program splits into
// arguments itself (CommandLineToArgvW and the C runtime agree on the
// rules). Joining arguments so that they split back unchanged is pure text
// work, kept here so that every system can test it.
//
// Any thread may call it.
namespace pallion::platform {

// The command line (UTF-8) whose split gives back exactly `words`: each word
// quoted when it is empty or holds blanks or quotes, with backslashes doubled
// only where they precede a quote.
std::string join_windows_command_line(const std::vector<std::string>& words);

}  // namespace pallion::platform
