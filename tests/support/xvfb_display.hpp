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
// Tk keeps its connection to a display for the life of the process, so a
// test program that opens windows in-process uses the one shared server,
// which outlives every test and stops when the program ends.
namespace pallion::testbench {

class XvfbDisplay {
 public:
  explicit XvfbDisplay(int number);
  ~XvfbDisplay();
  XvfbDisplay(const XvfbDisplay&) = delete;
  XvfbDisplay& operator=(const XvfbDisplay&) = delete;

  static const XvfbDisplay& shared(int number);

  std::string name() const { return ":" + std::to_string(number_); }

 private:
  struct Process;
  int number_;
  std::unique_ptr<Process> process_;
};

}  // namespace pallion::testbench
