#pragma once

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "ui/colour.hpp"
#include "ui/image.hpp"
#include "ui/png_writer.hpp"

// Postcard images and a clock for the window's panel tests. Header-only so
// that any test of the folder can use them.
namespace pallion::launcher::gui::testing {

// A clock that moves only when told; copies of its source see every set.
class ManualClock {
 public:
  explicit ManualClock(double start) : time_(std::make_shared<double>(start)) {}
  void set(double now) { *time_ = now; }
  double now() const { return *time_; }
  std::function<double()> source() const {
    return [time = time_] { return *time; };
  }

 private:
  std::shared_ptr<double> time_;
};

// The colour of pixel (x, y) of a coded image: distinct for every pixel of
// an image up to 4096 × 4096.
inline ui::Rgba coded_pixel(int x, int y) {
  return {std::uint8_t(x & 255), std::uint8_t(y & 255), std::uint8_t((x >> 8) | ((y >> 8) << 4)),
          255};
}

inline void write_image(int w, int h, const std::filesystem::path& path,
                        const std::function<ui::Rgba(int, int)>& colour) {
  const ui::Image image = ui::make_image(w, h);
  const ui::PixelLayout layout = ui::PixelLayout::of(image.get());
  {
    const ui::PixelRows rows(image.get());
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) rows.row(y)[x] = layout.pack(colour(x, y));
    }
  }
  ui::testing::write_png(image.get(), path);
}

// A PNG whose every pixel tells where it lies (coded_pixel).
inline void coded_image(int w, int h, const std::filesystem::path& path) {
  write_image(w, h, path, coded_pixel);
}

inline void solid_image(int w, int h, ui::Rgba colour, const std::filesystem::path& path) {
  write_image(w, h, path, [colour](int, int) { return colour; });
}

}  // namespace pallion::launcher::gui::testing
