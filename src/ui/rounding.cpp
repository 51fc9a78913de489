/*
 * Compares the part above the floor with one half; -2.5 has the odd floor -3 and gives -2.
 */
#include "ui/rounding.hpp"

#include <cmath>

namespace pallion::ui {

int round_half_even(double value) {
  const double below = std::floor(value);
  const double rest = value - below;
  if (rest > 0.5) return static_cast<int>(below) + 1;
  if (rest < 0.5) return static_cast<int>(below);
  const int even = static_cast<int>(below);
  return even % 2 == 0 ? even : even + 1;
}

}  // namespace pallion::ui
