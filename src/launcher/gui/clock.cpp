/*
 * Converts the steady clock's tick count to seconds as a double, so 1500 milliseconds read as 1.5.
 */
#include "launcher/gui/clock.hpp"

#include <chrono>

namespace pallion::launcher::gui {

double monotonic_seconds() {
  using Seconds = std::chrono::duration<double>;
  return std::chrono::duration_cast<Seconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace pallion::launcher::gui
