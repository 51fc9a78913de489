#include "window_session.hpp"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

// Each build tree's tests get a display of their own, derived from the test
// port, so that two trees testing at once never share a screen.
int display_number() {
  return 90 + PALLION_TEST_ORIGIN_PORT % 100;
}

void pause(double seconds) {
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace

// Whether an X server answers on the display. A socket file alone proves
// nothing: a server that ended without removing it leaves one behind, and
// a program then fails with no display to show its window on.
bool XDisplay::answers() const {
  return run_process({"xdpyinfo", "-display", name_}).exit_code == 0;
}

XDisplay::XDisplay() : name_(":" + std::to_string(display_number())) {
  const std::string number = std::to_string(display_number());
  if (!answers()) {
    std::error_code ignored;
    fs::remove("/tmp/.X11-unix/X" + number, ignored);
    fs::remove("/tmp/.X" + number + "-lock", ignored);
    server_ = platform::ChildProcess::start({
        .program = "/usr/bin/Xvfb",
        // By default the server resets whenever its last client leaves (a
        // launcher that closed, a probe, a screenshot), and a launcher that
        // connects during the reset finds no display at all.
        .args = {name_, "-screen", "0", "1600x900x24", "-nolisten", "tcp", "-noreset"},
        .output_file = fs::temp_directory_path() / ("xvfb" + number + ".log"),
    });
    for (int i = 0; i < 200 && !answers(); ++i) pause(0.05);
  }
  EXPECT_TRUE(answers()) << "no X server answers on " << name_;
  ::setenv("DISPLAY", name_.c_str(), 1);
}

XDisplay::~XDisplay() {
  if (server_) {
    server_->stop();
    server_->wait();
  }
}

ProcessResult XDisplay::xdotool(const std::vector<std::string>& args) const {
  std::vector<std::string> command = {"xdotool"};
  command.insert(command.end(), args.begin(), args.end());
  return run_process(command, {.environment = {"DISPLAY=" + name_}});
}

std::optional<WindowPlace> XDisplay::find_window(const std::string& title) const {
  ProcessResult found = xdotool({"search", "--onlyvisible", "--name", "^" + title + "$"});
  if (found.exit_code != 0 || found.out.empty()) return std::nullopt;
  std::string id = found.out.substr(0, found.out.find('\n'));
  ProcessResult geometry = xdotool({"getwindowgeometry", "--shell", id});
  WindowPlace place;
  std::istringstream lines(geometry.out);
  for (std::string line; std::getline(lines, line);) {
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    int value = std::stoi(line.substr(eq + 1));
    std::string name = line.substr(0, eq);
    if (name == "X") place.x = value;
    if (name == "Y") place.y = value;
    if (name == "WIDTH") place.width = value;
    if (name == "HEIGHT") place.height = value;
  }
  // A window just mapped may not report its size yet; it is not there yet.
  if (place.width == 0 || place.height == 0) return std::nullopt;
  return place;
}

std::string XDisplay::window_names() const {
  std::string names;
  for (bool shown : {true, false}) {
    std::vector<std::string> args = {"search"};
    if (shown) args.push_back("--onlyvisible");
    args.insert(args.end(), {"--name", ".", "getwindowname", "%@"});
    ProcessResult found = xdotool(args);
    names += (shown ? "shown:\n" : "all:\n") + found.out + found.err;
  }
  return names;
}

std::optional<WindowPlace> XDisplay::wait_shown(const std::string& title, double seconds) const {
  for (double waited = 0; waited < seconds; waited += 0.1) {
    if (auto place = find_window(title)) return place;
    pause(0.1);
  }
  return std::nullopt;
}

bool XDisplay::wait_hidden(const std::string& title, double seconds) const {
  for (double waited = 0; waited < seconds; waited += 0.1) {
    if (!find_window(title)) return true;
    pause(0.1);
  }
  return false;
}

ui::Image XDisplay::screenshot(const fs::path& path) const {
  fs::create_directories(path.parent_path());
  ProcessResult shot = run_process({"import", "-display", name_, "-window", "root", path.string()});
  EXPECT_EQ(shot.exit_code, 0) << shot.err;
  SDL_Surface* loaded = IMG_Load(path.string().c_str());
  if (!loaded) return nullptr;
  ui::Image image(SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0));
  SDL_FreeSurface(loaded);
  return image;
}

void XDisplay::click(int x, int y) const {
  xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
  pause(0.1);
  xdotool({"click", "1"});
}

void XDisplay::key(const std::string& name) const {
  xdotool({"key", name});
}

fs::path screenshot_folder() {
  return fs::path(PALLION_BINARY_DIR) / "screenshots";
}

ui::Rgba average(SDL_Surface* image, int x, int y, int width, int height) {
  double r = 0, g = 0, b = 0;
  for (int j = y; j < y + height; ++j)
    for (int i = x; i < x + width; ++i) {
      ui::Rgba p = ui::pixel_at(image, i, j);
      r += p.r;
      g += p.g;
      b += p.b;
    }
  double n = static_cast<double>(width) * height;
  return {static_cast<std::uint8_t>(r / n), static_cast<std::uint8_t>(g / n),
          static_cast<std::uint8_t>(b / n), 255};
}

bool gold(ui::Rgba c) {
  return c.r > 180 && c.g > 110 && c.b < 110;
}

bool near(ui::Rgba c, ui::Rgb expected, int tolerance) {
  return std::abs(c.r - expected.r) <= tolerance && std::abs(c.g - expected.g) <= tolerance &&
         std::abs(c.b - expected.b) <= tolerance;
}

}  // namespace pallion::testbench
