#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/colour.hpp"
#include "ui/font_faces.hpp"
#include "ui/image.hpp"
#include "ui/image_cache.hpp"
#include "ui/palette.hpp"
#include "ui/rect.hpp"

// The glass UI kit: an immediate-mode drawing context for a window drawn at
// its own resolution. Each frame starts with `begin`; controls drawn after it
// register hit boxes under the caller's keys, and `clicked` says which key
// lies under a point. Sizes in design units belong to a 1280×720 layout and
// are scaled by the frame's unit `u`; positions and widths are canvas pixels.
//
// Window thread only; the kit has no locks. It owns its font faces and its
// image cache. The canvas belongs to the caller and must outlive the frame
// drawn on it.
namespace pallion::ui {

struct FrontViewOptions {
  // The content of a TrueType font file; nothing means the default face.
  std::optional<std::string> font_data = std::nullopt;
  // Milliseconds of a monotonic clock; it phases the caret and the status
  // dot's pulse. Empty means the time since SDL started counting.
  std::function<std::uint64_t()> milliseconds = nullptr;
  // The pointer in canvas pixels, asked when `begin` is given no point.
  // Empty means SDL's mouse position in the focused window.
  std::function<Point()> pointer = nullptr;
};

struct TextOptions {
  Rgb color = INK;
  double size = 16;  // design units
  bool bold = false;
  bool center = false;                      // x is the centre; wins over right
  bool right = false;                       // x is the right edge
  std::optional<int> width = std::nullopt;  // longer texts are cut and end in "…"
  bool shadow = true;
};

struct ParagraphOptions {
  Rgb color = MUTED;
  double size = 14;
  std::optional<double> line_height = std::nullopt;  // design units; nothing or 0: size × 1.45
  bool bold = false;
  bool center = false;
};

struct PanelOptions {
  std::uint8_t alpha = 214;
  double radius = 14;  // design units
  bool glow = true;
  Rgb rim = RIM;
};

struct ButtonOptions {
  bool selected = false;
  // "primary" (gold), "ghost" (label only), anything else a glass button.
  std::string_view style = "secondary";
  bool enabled = true;
  double size = 16;  // the label's design size
};

struct FieldOptions {
  bool secret = false;
  std::string_view placeholder = "";
};

class FrontView {
 public:
  explicit FrontView(FrontViewOptions options = {});

  // Starts a frame on canvas: forgets the previous frame's hit boxes and
  // gives the scale unit u.
  double begin(SDL_Surface* canvas, std::optional<Point> mouse = std::nullopt);
  // Design units to canvas pixels, halves to even.
  int s(double value) const;
  // The key of the last-drawn hit box holding pos, or nothing.
  std::optional<std::string> clicked(Point pos) const;
  TTF_Font* face(int size, bool bold = false);

  Rect text(std::string_view value, double x, double y, const TextOptions& options = {});
  std::vector<std::string> lines(std::string_view value, int width, double size = 14,
                                 bool bold = false);
  // Gives the y below the last line.
  double paragraph(std::string_view value, double x, double y, int width,
                   const ParagraphOptions& options = {});

  GlassImage rounded(std::pair<int, int> size, int radius, Rgba fill,
                     std::optional<Rgba> border = std::nullopt, int width = 1,
                     std::optional<Rgba> glow = std::nullopt);
  std::shared_ptr<SDL_Surface> gradient(std::pair<int, int> size, Rgb top, Rgb bottom, int radius);

  Rect panel(Rect rect, const PanelOptions& options = {});
  Rect button(std::string_view key, std::string_view label, Rect rect,
              const ButtonOptions& options = {});
  Rect field(std::string_view key, std::string_view label, std::string_view value, Rect rect,
             bool focused, const FieldOptions& options = {});
  Rect checkbox(std::string_view key, std::string_view label, bool checked, int x, int y);
  Rect status_dot(int x, int y, Rgb color, std::string_view label);

  double u() const { return u_; }
  Point mouse() const { return mouse_; }
  const std::vector<std::pair<Rect, std::string>>& hit_boxes() const { return buttons_; }
  const ImageCache& cache() const { return cache_; }
  // Glass and gradient images built since the kit was made; a frame drawn
  // from a warm cache adds none.
  std::uint64_t images_built() const { return cache_.built(); }
  std::size_t face_count() const { return faces_.count(); }

 private:
  SDL_Surface* canvas() const;
  std::uint64_t now_ms() const { return milliseconds_(); }
  void draw_button_label(std::string_view label, Rect r, Rgb colour, bool bold, double size,
                         bool underline);

  FontFaces faces_;
  ImageCache cache_;
  std::vector<std::pair<Rect, std::string>> buttons_;
  SDL_Surface* canvas_ = nullptr;
  double u_ = 1.0;
  Point mouse_{-1, -1};
  std::function<std::uint64_t()> milliseconds_;
  std::function<Point()> pointer_;
  // The status dot's halo is redrawn every frame; it reuses this image
  // rather than making a new one each time.
  Image halo_scratch_;
};

}  // namespace pallion::ui
