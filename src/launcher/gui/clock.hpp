#pragma once

#include <functional>

// The window's one time source. Every timing of the controller and of the
// backdrop reads it, so that tests can drive time by hand.
namespace pallion::launcher::gui {

// Seconds of a monotonic clock, as a real number; only differences matter.
using Clock = std::function<double()>;

// The default clock: a steady clock that never jumps with the wall time.
double monotonic_seconds();

}  // namespace pallion::launcher::gui
