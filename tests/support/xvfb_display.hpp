#pragma once

#include <filesystem>
#include <memory>
#include <string>

// A real X server without a screen (Xvfb) for the window tests, on the display
// number the test build was configured with (PALLION_TEST_DISPLAY), so that
// several people's tests on one machine keep to their own displays (test
// programs know it as PALLION_TEST_DISPLAY). Started
// in the constructor, which also points this process's DISPLAY at it (the
// programs a test starts inherit it); stopped in the destructor.
//
// One instance at a time per display; owned by the test that made it.
namespace pallion::testbench {

class XvfbDisplay {
 public:
  explicit XvfbDisplay(int number);
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  std::string name() const { return ":" + std::to_string(number_); }

 private:
  struct Process;
  int number_;
  std::unique_ptr<Process> process_;
};

}  // namespace pallion::testbench
