#pragma once

#include <optional>
#include <string_view>

// Where a number's first significant digit stands, which tells a number
// that no double can hold (from 10^309 on) from one too small for a double
// without converting it: both readers of JSON numbers need to tell the two
// apart, for digit runs of any length.
namespace pallion {

// The power of ten of the first significant digit of `number`, a JSON
// number's text (-?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?) that the
// caller has read as one: 2 for "123", -2 for "0.0456", 5 for "1.5e5".
// Empty for a number whose digits are all zeros. An exponent of more digits
// than any text can hold is taken as 2^40, of either sign.
std::optional<long long> decimal_magnitude(std::string_view number);

}  // namespace pallion
