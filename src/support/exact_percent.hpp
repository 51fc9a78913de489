#pragma once

#include <cstdint>

// A share written as a whole percentage. The quotient of two counts in
// floating point is not exact: 23 of 40 is exactly 57.5 %, but 23.0 / 40 *
// 100 comes out as 57.49999999999999, which rounds the wrong way. Counts are
// integers, so the share is worked out on integers instead.
//
// Pure function: callable from any thread.
namespace pallion {

__extension__ typedef __int128 WideCount;

// part / whole × 100 rounded to the nearest integer, an exact half to the
// even neighbour; whole must not be 0. part × 100 must fit a WideCount (any
// product of two 64-bit counts does). A result beyond the 64-bit range is
// clamped to it.
std::int64_t exact_percent(WideCount part, WideCount whole);

}  // namespace pallion
