// Which windows cover another, asked of a real window system: an X server
// (Xvfb) on Linux, where windows are stacked as they are mapped, the newest
// on top, as a window manager without compositing shows them; under wine,
// Windows' own stacking of the windows SDL makes there.
#include "platform/window_cover.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <memory>

#include "support/test_platform.hpp"
#include "support/xvfb_display.hpp"

namespace pallion::platform {
namespace {

struct WindowFree {
  void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
};
using Window = std::unique_ptr<SDL_Window, WindowFree>;

class WindowCover : public testing::Test {
 protected:
  // A display apart from the end-to-end window tests' own: those take turns
  // among themselves, but this program may run beside any of them.
  static constexpr int DISPLAY_NUMBER = PALLION_TEST_DISPLAY + 1;

  static void SetUpTestSuite() {
    testbench::XvfbDisplay::shared(DISPLAY_NUMBER);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    ASSERT_STREQ(SDL_GetCurrentVideoDriver(),
                 testbench::windows_test_program() ? "windows" : "x11");
  }
  static void TearDownTestSuite() { SDL_Quit(); }

  // A borderless window, mapped by the time it is given.
  static Window window(int x, int y, int w, int h) {
    Window made(SDL_CreateWindow("cover", x, y, w, h, SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN));
    EXPECT_NE(made, nullptr) << SDL_GetError();
    return made;
  }
};

TEST_F(WindowCover, OnlyWindowsAboveThatHideEveryPixelCover) {
  Window launcher = window(100, 100, 400, 300);
  EXPECT_FALSE(window_covered(launcher.get())) << "alone on the screen";

  Window corner = window(150, 150, 200, 200);
  EXPECT_FALSE(window_covered(launcher.get())) << "a window over part of it";

  Window over = window(50, 50, 600, 500);
  EXPECT_TRUE(window_covered(launcher.get())) << "a larger window over all of it";
  EXPECT_FALSE(window_covered(over.get())) << "the top window";

  SDL_HideWindow(over.get());
  EXPECT_FALSE(window_covered(launcher.get())) << "the cover hidden again";

  Window left = window(90, 90, 220, 330);
  Window right = window(300, 90, 210, 330);
  EXPECT_TRUE(window_covered(launcher.get())) << "two windows side by side over all of it";

  // Windows lets a program take the foreground only when it has it already;
  // SDL's forceful raise puts the window on top of the z-order regardless.
  SDL_SetHint(SDL_HINT_FORCE_RAISEWINDOW, "1");
  SDL_RaiseWindow(launcher.get());
  SDL_PumpEvents();
  EXPECT_FALSE(window_covered(launcher.get())) << "raised above them";

  EXPECT_FALSE(window_covered(nullptr));
}

}  // namespace
}  // namespace pallion::platform
