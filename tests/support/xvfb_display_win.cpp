#include <stdexcept>

#include "support/xvfb_display.hpp"

namespace pallion::testbench {

// A Windows test program cannot start Xvfb (under wine a Linux program runs
// without a handle to wait on or to stop): its windows go to the display
// that wine itself was started on, which the test session provides.
struct XvfbDisplay::Process {};

XvfbDisplay::XvfbDisplay(int number) : number_(number) {}

XvfbDisplay::~XvfbDisplay() = default;

}  // namespace pallion::testbench
