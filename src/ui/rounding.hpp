#pragma once

namespace pallion::ui {

// Nearest integer, an exact half going to the even neighbour (2.5 gives 2,
// 3.5 gives 4), independent of the floating-point environment's mode.
int round_half_even(double value);

// Integer halving that rounds towards negative infinity, as layout needs for
// centring on negative positions too.
constexpr int floor_div2(int value) {
  return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

}  // namespace pallion::ui
