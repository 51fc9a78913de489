/*
 * Checks which of two window sizes is chosen for a given display size, including a display whose
 * size is unknown.
 */
#include "launcher/gui/window_size.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pallion::launcher::gui {
namespace {

TEST(WindowSize, DisplayTable) {
  struct Case {
    std::optional<WindowSize> display;
    WindowSize window;
  };
  // Falling short in either direction is enough for the small window: 1319x800 and 1320x799 both
  // get it, 1320x800 does not. A zero or negative dimension means the size is unknown and gives
  // the normal window, so 1024x0 must not be judged by its width.
  const Case cases[] = {
      {WindowSize{1366, 768}, SMALL_SIZE},  // 768 is less than 800
      {WindowSize{1280, 1024}, SMALL_SIZE},
      {WindowSize{1319, 800}, SMALL_SIZE},
      {WindowSize{1320, 799}, SMALL_SIZE},
      {WindowSize{1024, 600}, SMALL_SIZE},
      {WindowSize{1320, 800}, SIZE},
      {WindowSize{1920, 1080}, SIZE},
      {WindowSize{0, 0}, SIZE},
      {WindowSize{0, 768}, SIZE},
      {WindowSize{1024, 0}, SIZE},
      {WindowSize{-1, -1}, SIZE},
      {std::nullopt, SIZE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display
                     ? std::to_string(c.display->width) + "x" + std::to_string(c.display->height)
                     : "unknown");
    EXPECT_EQ(window_size(c.display), c.window);
  }
  EXPECT_EQ(SIZE, (WindowSize{1280, 720}));
  EXPECT_EQ(SMALL_SIZE, (WindowSize{960, 540}));
}

}  // namespace
}  // namespace pallion::launcher::gui
