#pragma once

#include <SDL.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"
#include "support/run_process.hpp"
#include "ui/image.hpp"

// A real X display for the launcher window: an Xvfb server of this build's
// own display number, screenshots of it, and the pointer and keyboard driven
// with xdotool, as a person at that screen would.
namespace pallion::testbench {

// Where a window lies on the screen.
struct WindowPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

class XDisplay {
 public:
  // Starts Xvfb at 1600 × 900, room for the normal 1280 × 720 window, or
  // uses the one already answering on this display number.
  XDisplay();
  ~XDisplay();
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  const std::string& name() const { return name_; }
  // xdotool with the given arguments on this display.
  ProcessResult xdotool(const std::vector<std::string>& args) const;
  // The visible window of that title, once it is mapped; nothing when none.
  std::optional<WindowPlace> find_window(const std::string& title) const;
  // Every named window on the display, a line each with whether it is
  // shown: what a failed search saw.
  std::string window_names() const;
  // Waits up to the given seconds for the window to be shown, or hidden.
  std::optional<WindowPlace> wait_shown(const std::string& title, double seconds) const;
  bool wait_hidden(const std::string& title, double seconds) const;
  // The whole screen, saved as PNG at path and loaded back for its pixels.
  ui::Image screenshot(const std::filesystem::path& path) const;
  void click(int x, int y) const;
  void key(const std::string& name) const;

 private:
  bool answers() const;

  std::string name_;
  std::optional<platform::ChildProcess> server_;
};

// The folder where the tests leave their screenshots for a person to see.
std::filesystem::path screenshot_folder();

// The average colour of a rectangle of an image.
ui::Rgba average(SDL_Surface* image, int x, int y, int width, int height);

// The gold of the window's main button, whatever the glass lets through.
bool gold(ui::Rgba c);
// A colour within a tolerance of another, channel by channel.
bool near(ui::Rgba c, ui::Rgb expected, int tolerance = 12);

}  // namespace pallion::testbench
