/*
 * Has `import` save the X screen as a PNG and `convert` turn that into a PPM on its standard
 * output, from which the size and the RGB bytes are read. A tool that fails or a picture of
 * another form throws std::runtime_error. The queries work on that one pixel string, three bytes a
 * pixel, and leave it to the caller to keep coordinates inside the picture.
 */
#include "support/screenshot.hpp"

#include <sstream>
#include <stdexcept>

#include "support/run_process.hpp"

namespace pallion::testbench {

namespace fs = std::filesystem;

namespace {

// A binary PPM (P6, maxval 255) as `convert` writes it.
void read_ppm(const std::string& ppm, int& width, int& height, std::string& pixels) {
  std::istringstream in(ppm);
  std::string magic;
  int maxval = 0;
  in >> magic >> width >> height >> maxval;
  // Exactly one blank separates the header from the pixels; skipping more could swallow pixel
  // bytes that happen to look like blanks.
  in.get();
  if (magic != "P6" || maxval != 255 || width <= 0 || height <= 0)
    throw std::runtime_error("not an 8-bit PPM picture");
  pixels = ppm.substr(static_cast<std::size_t>(in.tellg()));
  if (pixels.size() != static_cast<std::size_t>(width) * height * 3)
    throw std::runtime_error("a PPM picture of the wrong size");
}

}  // namespace

Screenshot Screenshot::take(const fs::path& png) {
  fs::create_directories(png.parent_path());
  ProcessResult shot = run_process({"import", "-window", "root", png.string()});
  if (shot.exit_code != 0) throw std::runtime_error("import failed: " + shot.err);
  ProcessResult ppm = run_process({"convert", png.string(), "-depth", "8", "ppm:-"});
  if (ppm.exit_code != 0) throw std::runtime_error("convert failed: " + ppm.err);
  Screenshot picture;
  read_ppm(ppm.out, picture.width_, picture.height_, picture.pixels_);
  return picture;
}

Rgb Screenshot::at(int x, int y) const {
  // In a picture 100 wide, pixel (2, 1) starts at byte (1 * 100 + 2) * 3 = 306.
  std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * 3;
  return {static_cast<std::uint8_t>(pixels_[at]), static_cast<std::uint8_t>(pixels_[at + 1]),
          static_cast<std::uint8_t>(pixels_[at + 2])};
}

int Screenshot::count(Rgb colour, int x0, int y0, int x1, int y1) const {
  int found = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) found += at(x, y) == colour;
  return found;
}

std::string Screenshot::region(int x0, int y0, int x1, int y1) const {
  std::string bytes;
  for (int y = y0; y < y1; ++y)
    bytes += pixels_.substr((static_cast<std::size_t>(y) * width_ + x0) * 3,
                            static_cast<std::size_t>(x1 - x0) * 3);
  return bytes;
}

std::vector<Span> Screenshot::runs(Rgb colour, int y, int min_length) const {
  std::vector<Span> spans;
  int start = -1;
  // The extra step at x == width_ closes a run that touches the right edge: with width 10 and
  // matches at 7 to 9, x = 10 stores {7, 9}, of length 10 - 7 = 3.
  for (int x = 0; x <= width_; ++x) {
    bool inside = x < width_ && at(x, y) == colour;
    if (inside && start < 0) start = x;
    if (!inside && start >= 0) {
      if (x - start >= min_length) spans.push_back({start, x - 1});
      start = -1;
    }
  }
  return spans;
}

}  // namespace pallion::testbench
