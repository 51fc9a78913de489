/*
 * Creates the program's one shared display on first use and throws when a later call names another
 * number.
 */
#include "support/xvfb_display.hpp"

#include <stdexcept>

namespace pallion::testbench {

const XvfbDisplay& XvfbDisplay::shared(int number) {
  static XvfbDisplay display(number);
  if (display.number_ != number) throw std::logic_error("one shared display per program");
  return display;
}

}  // namespace pallion::testbench
