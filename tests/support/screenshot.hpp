#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A picture of the whole X screen, taken with ImageMagick's `import`, kept as
// a PNG for people and read back as RGB pixels for the test's checks.
namespace pallion::testbench {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Span {
  int left = 0, right = 0;  // inclusive
};

class Screenshot {
 public:
  // Shoots the root window of DISPLAY into png (its folder is made).
  static Screenshot take(const std::filesystem::path& png);

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb at(int x, int y) const;
  // How many pixels of the rectangle [x0, x1) x [y0, y1) have this colour.
  int count(Rgb colour, int x0, int y0, int x1, int y1) const;
  // The raw RGB bytes of the rectangle, for comparing two pictures.
  std::string region(int x0, int y0, int x1, int y1) const;
  // The runs of at least min_length pixels of this colour along row y.
  std::vector<Span> runs(Rgb colour, int y, int min_length) const;

 private:
  int width_ = 0, height_ = 0;
  std::string pixels_;  // RGB, row by row
};

}  // namespace pallion::testbench
