/*
 * Draws the sample frame, checks which controls answer a click, and saves the result as a PNG.
 * With an X display the frame goes through a real window and is read back from the screen;
 * otherwise it is drawn on a plain surface. A second test draws the frame twice to show that the
 * view reuses its images. The clock is fixed in all of them, so that the drawing does not depend
 * on when the test runs.
 */
#include "ui/sample_frame.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "ui/png_writer.hpp"
#include "ui/surface_helpers.hpp"

namespace pallion::ui::testing {
namespace {

constexpr std::uint64_t CARET_ON_MS = 700;  // the focused field shows its caret

std::filesystem::path screenshot_path() {
  return std::filesystem::path(PALLION_BINARY_DIR) / "screenshots" / "ui_sample_frame.png";
}

// Works out the button positions again from the canvas size instead of asking the view, so a
// shifted layout is noticed. At 1280 × 720 it clicks play at (1082, 636) and update at (822, 636).
// Call it after draw_sample_frame, as the hit boxes come from drawing.
void expect_controls_registered(const FrontView& view, SDL_Surface* canvas) {
  const int w = canvas->w;
  const int h = canvas->h;
  const Rect bar{view.s(32), h - view.s(140), w - view.s(64), view.s(112)};
  const Point play{bar.right() - view.s(26) - view.s(140), bar.centre_y()};
  const Point update{bar.right() - view.s(26) - view.s(280) - view.s(10) - view.s(110),
                     bar.centre_y()};
  EXPECT_EQ(view.clicked(play), "play");
  EXPECT_EQ(view.clicked(update), std::nullopt) << "the disabled button has no hit box";
  EXPECT_EQ(view.clicked({w - view.s(30), view.s(20)}), "close");
  EXPECT_EQ(view.clicked(sample_pointer(view)), "news");
}

// Grabs the window's pixels from the X server, the way a person sees them.
Image read_back_from_display(SDL_Window* window) {
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window, &x, &y);
  SDL_GetWindowSize(window, &w, &h);
  // Asks for raw RGBA bytes on standard output, cropped to the window, for example 1280x720+0+0.
  const std::string command = "import -silent -window root -crop " + std::to_string(w) + "x" +
                              std::to_string(h) + "+" + std::to_string(x) + "+" +
                              std::to_string(y) + " -depth 8 rgba:-";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run import");
  // RGBA32 means the byte order R, G, B, A on every platform, the same as the bytes import writes.
  // The single fread below also relies on rows that follow each other without padding.
  Image grabbed =
      adopt_surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32), "grabbed");
  std::size_t wanted = std::size_t(w) * h * 4;
  const std::size_t got = fread(grabbed->pixels, 1, wanted, pipe);
  // Closed before the count is checked, so that the throw for a short read does not leave the pipe
  // open.
  pclose(pipe);
  if (got != wanted) throw std::runtime_error("import gave " + std::to_string(got) + " bytes");
  return grabbed;
}

// Compares colour alone, because a window surface may carry no alpha. Each side is unpacked with
// its own layout, so the formats may differ, but b must be at least as large as a.
int differing_pixels(SDL_Surface* a, SDL_Surface* b) {
  int differing = 0;
  const PixelLayout lb = PixelLayout::of(b);
  const PixelRows rb(b);
  for_each_pixel(a, whole(a), [&](int x, int y, Rgba c) {
    const Rgba d = lb.unpack(rb.row(y)[x]);
    if (c.r != d.r || c.g != d.g || c.b != d.b) ++differing;
  });
  return differing;
}

// With a display: a real borderless window, drawn on its own surface as the
// launcher does, presented, and read back from the screen.
void screenshot_from_window() {
  // Names the driver, so that SDL cannot pick one whose windows import would not find. A failed
  // ASSERT leaves just this function; the caller's check for the file still runs.
  ASSERT_EQ(SDL_VideoInit("x11"), 0) << SDL_GetError();
  SDL_DisplayMode desktop{};
  SDL_GetDesktopDisplayMode(0, &desktop);
  // The smaller window is three quarters of the full one in both directions, so the layout keeps
  // its proportions.
  const bool small = desktop.w < 1280 || desktop.h < 720;
  SDL_Window* window = SDL_CreateWindow("Orvandel Korvane", 0, 0, small ? 960 : 1280,
                                        small ? 540 : 720, SDL_WINDOW_BORDERLESS);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  {
    // The inner block frees the view and the grabbed image before the window is destroyed and SDL
    // shuts down.
    FrontView view({.milliseconds = [] { return CARET_ON_MS; }});
    // The surface belongs to the window and must not be freed here.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr) << SDL_GetError();
    draw_sample_frame(view, surface);
    expect_controls_registered(view, surface);
    Image grabbed;
    // The server shows a frame some time after it is presented, so the window is presented and
    // read again until the pixels agree: up to 20 tries 50 ms apart, at least a second in all.
    for (int attempt = 0; attempt < 20; ++attempt) {
      SDL_UpdateWindowSurface(window);
      SDL_PumpEvents();
      SDL_Delay(50);
      grabbed = read_back_from_display(window);
      if (differing_pixels(surface, grabbed.get()) == 0) break;
    }
    EXPECT_EQ(differing_pixels(surface, grabbed.get()), 0) << "the screen shows the frame drawn";
    std::printf("read back from the display, window surface %s\n",
                SDL_GetPixelFormatName(surface->format->format));
    // Saves what the screen showed, not the surface that was drawn.
    write_png(grabbed.get(), screenshot_path());
  }
  SDL_DestroyWindow(window);
  SDL_VideoQuit();
  SDL_Quit();
}

void screenshot_from_surface() {
  FrontView view({.milliseconds = [] { return CARET_ON_MS; }});
  const Image canvas = make_image(1280, 720);
  draw_sample_frame(view, canvas.get());
  expect_controls_registered(view, canvas.get());
  // A new image starts out transparent, so a spot the backdrop missed would keep an alpha below
  // 255.
  EXPECT_EQ(count_pixels(canvas.get(), whole(canvas.get()), [](Rgba c) { return c.a != 255; }), 0)
      << "the backdrop covers the whole frame";
  write_png(canvas.get(), screenshot_path());
}

TEST(SampleFrame, Screenshot_IsWrittenForAPersonToLookAt) {
  // Removes the last run's picture, so that the check for the file below speaks for this run.
  std::filesystem::remove(screenshot_path());
  // The X server is read back with ImageMagick's import, a POSIX program; a
  // Windows build (under wine, whose windows do reach an X server) writes
  // the drawn surface instead.
  const char* display = std::getenv("DISPLAY");
  // An empty DISPLAY counts as none. The null test has to come first, as the next one reads the
  // string.
  if (display != nullptr && *display != '\0' && std::string(SDL_GetPlatform()) != "Windows") {
    screenshot_from_window();
  } else {
    screenshot_from_surface();
  }
  ASSERT_TRUE(std::filesystem::exists(screenshot_path()));
  EXPECT_GT(std::filesystem::file_size(screenshot_path()), 10000u);
  std::printf("screenshot: %s\n", screenshot_path().string().c_str());
}

TEST(SampleFrame, SecondFrameBuildsNoImage) {
  FrontView view({.milliseconds = [] { return CARET_ON_MS; }});
  const Image canvas = make_image(1280, 720);
  draw_sample_frame(view, canvas.get());
  const auto built = view.images_built();
  // Guards the comparison below, which a counter stuck at zero would also pass.
  EXPECT_GT(built, 10u);
  draw_sample_frame(view, canvas.get());
  EXPECT_EQ(view.images_built(), built);
}

}  // namespace
}  // namespace pallion::ui::testing
