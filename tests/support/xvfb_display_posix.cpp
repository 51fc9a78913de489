/*
 * Runs an Xvfb server for the life of the object. The server's socket file tells the constructor
 * both that a number is taken and that its own server is ready, and DISPLAY is set only after
 * that.
 */
#include "support/xvfb_display.hpp"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/process.hpp"
#include "support/environment.hpp"

namespace pallion::testbench {

namespace fs = std::filesystem;

struct XvfbDisplay::Process {
  platform::ChildProcess child;
};

XvfbDisplay::XvfbDisplay(int number) : number_(number) {
  fs::path socket = "/tmp/.X11-unix/X" + std::to_string(number);
  // A socket already there would end the wait below at once, on a server this object did not
  // start.
  if (fs::exists(socket))
    throw std::runtime_error("display " + name() + " is in use; stop its server first");
  process_ = std::make_unique<Process>(Process{platform::ChildProcess::start({
      .program = "/usr/bin/Xvfb",
      // Without -noreset the server resets whenever its last client leaves
      // and refuses whoever connects meanwhile.
      .args = {name(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
      .output_file = fs::temp_directory_path() / ("pallion-xvfb" + name().substr(1) + ".log"),
  })});
  // 200 rounds of 25 ms allow about five seconds. The check after the loop covers both an ended
  // child and a timeout.
  for (int tries = 0; tries < 200 && !fs::exists(socket); ++tries) {
    if (process_->child.poll()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!fs::exists(socket)) throw std::runtime_error("Xvfb did not start on " + name());
  set_environment("DISPLAY", name());
}

XvfbDisplay::~XvfbDisplay() {
  process_->child.stop();
  process_->child.wait();
}

}  // namespace pallion::testbench
