/*
 * Draws rounded bodies and vertical gradients into off-screen images and keeps them in cache_.
 * Both methods pack their arguments into a key, look it up, and draw and store an image when
 * nothing is found. Anything that changes the pixels must therefore be part of the key. A glowing
 * body is larger than asked for, and its pad tells the caller how far to shift it back.
 */
#include <algorithm>

#include "ui/composition.hpp"
#include "ui/front_view.hpp"
#include "ui/rounding.hpp"
#include "ui/scaling.hpp"
#include "ui/shapes.hpp"

namespace pallion::ui {
namespace {

constexpr int HALO_PAD = 18;    // design units of margin a glow spreads into
constexpr int HALO_SHRINK = 6;  // the blur: down to a sixth and back

std::shared_ptr<SDL_Surface> shared(Image image) {
  return std::shared_ptr<SDL_Surface>(image.release(), SurfaceDeleter{});
}

// The glow colour's body, blurred by a smooth shrink and enlargement.
Image halo(int w, int h, Rect body, int radius, Rgba glow) {
  const Image sharp = make_image(w, h);
  fill_rounded_rect(sharp.get(), body, radius, glow);
  // Very small images would divide down to 0, so each side stays at least 1. A 136 x 76 image
  // shrinks to 22 x 12.
  const Image small =
      scale_smooth(sharp.get(), std::max(1, w / HALO_SHRINK), std::max(1, h / HALO_SHRINK));
  return scale_smooth(small.get(), w, h);
}

}  // namespace

GlassImage FrontView::rounded(std::pair<int, int> size, int radius, Rgba fill,
                              std::optional<Rgba> border, int width, std::optional<Rgba> glow) {
  const auto [w, h] = size;
  const ImageKey key = RoundedKey{w, h, radius, fill, border, width, glow};
  if (const GlassImage* found = cache_.find(key)) return *found;
  const int pad = glow ? s(HALO_PAD) : 0;
  // With a pad of 18, a 100 x 40 body gives a 136 x 76 image with the body at (18, 18).
  const int full_w = w + 2 * pad;
  const int full_h = h + 2 * pad;
  const Rect body{pad, pad, w, h};
  Image image = glow ? halo(full_w, full_h, body, radius, *glow) : make_image(full_w, full_h);
  // The fill overwrites the halo instead of blending, so a translucent body shows no glow through
  // it.
  fill_rounded_rect(image.get(), body, radius, fill);
  if (border) outline_rounded_rect(image.get(), body, radius, *border, width);
  return cache_.store(key, {shared(std::move(image)), pad}, true);
}

std::shared_ptr<SDL_Surface> FrontView::gradient(std::pair<int, int> size, Rgb top, Rgb bottom,
                                                 int radius) {
  const auto [w, h] = size;
  const ImageKey key = GradientKey{w, h, top, bottom, radius};
  if (const GlassImage* found = cache_.find(key)) return found->image;
  Image image = make_image(w, h);
  // A single row would divide by zero; it takes the top colour.
  const double last = std::max(1, h - 1);
  auto mix = [](std::uint8_t from, std::uint8_t to, double t) {
    return static_cast<std::uint8_t>(round_half_even(from + (to - from) * t));
  };
  for (int y = 0; y < h; ++y) {
    const double t = y / last;
    const Rgba row{mix(top.r, bottom.r, t), mix(top.g, bottom.g, t), mix(top.b, bottom.b, t), 255};
    draw_line(image.get(), {0, y}, {w - 1, y}, row);
  }
  const Image mask = make_image(w, h);
  fill_rounded_rect(mask.get(), {0, 0, w, h}, radius, {255, 255, 255, 255});
  compose_minimum(image.get(), mask.get(), 0, 0);
  // This store never clears the cache, but the entry counts towards the limit and goes when a
  // bounded store clears.
  return cache_.store(key, {shared(std::move(image)), 0}, false).image;
}

}  // namespace pallion::ui
