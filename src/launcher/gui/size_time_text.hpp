#pragma once

#include <string>

// Short texts for byte counts and durations in the status bar. They are the
// same in every language (a "." decimal point, unit letters), so they take no
// language.
//
// Pure functions: callable from any thread.
namespace pallion::launcher::gui {

// "0 B", "1023 B", "1.5 KB", "2048.0 GB": whole bytes below 1 KB, one decimal
// above, an exact half rounded to the even digit. A negative or NaN count is
// written as 0 B.
std::string size_text(double value);

// "45s", "2m 07s", "1h 01m" from the whole seconds of value (fraction cut off
// toward zero); a negative value is 0s.
std::string time_text(double seconds);

}  // namespace pallion::launcher::gui
