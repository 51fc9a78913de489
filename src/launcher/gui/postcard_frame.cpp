/*
 * Enlarges a moving crop of an image onto a surface by a whole zoom factor. card_view turns the
 * sizes, card number and age into a CardView; paint_card and blend_card map each target row to a
 * crop row through shift_y and zoom, and paint_row does the same along the row with shift_x. The
 * view must have been made for the same image and target sizes, because the drawing code does not
 * check the crop against the image.
 */
#include "launcher/gui/postcard_frame.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ui/composition.hpp"
#include "ui/image.hpp"
#include "ui/rounding.hpp"

namespace pallion::launcher::gui {
namespace {

constexpr ui::Rgba BEHIND{4, 8, 20, 255};

// Rounds up, for a from 0 and b above 0: 1280 over 500 is 1779 / 500 = 3.
int ceil_div(int a, int b) {
  return (a + b - 1) / b;
}

// Gives v / 255 to the nearest whole number without dividing, for v up to 255 × 255: 26108 becomes
// 26236, plus 102, shifted down to 102.
constexpr std::uint32_t div255(std::uint32_t v) {
  return (v + 128 + ((v + 128) >> 8)) >> 8;
}

// A card pixel as it shows on the opaque card: translucent art lies over
// the colour behind the cards.
ui::Rgba over_behind(ui::Rgba c) {
  if (c.a == 255) return c;
  const std::uint32_t keep = 255u - c.a;
  auto mix = [&](std::uint8_t s, std::uint8_t d) {
    return static_cast<std::uint8_t>(div255(std::uint32_t{s} * c.a + std::uint32_t{d} * keep));
  };
  return {mix(c.r, BEHIND.r), mix(c.g, BEHIND.g), mix(c.b, BEHIND.b), 255};
}

// Turns card pixels into target pixels. Most art is opaque and the kit's
// images share the target's channel places, so the common case is a mask.
class PixelConverter {
 public:
  PixelConverter(const ui::PixelLayout& from, const ui::PixelLayout& to)
      : from_(from),
        to_(to),
        same_places_(from.r_shift == to.r_shift && from.g_shift == to.g_shift &&
                     from.b_shift == to.b_shift),
        colour_mask_((255u << to.r_shift) | (255u << to.g_shift) | (255u << to.b_shift)),
        opaque_bits_(to.has_alpha ? 255u << to.a_shift : 0u) {}

  std::uint32_t operator()(std::uint32_t pixel) const {
    const bool opaque = !from_.has_alpha || ((pixel >> from_.a_shift) & 255u) == 255u;
    if (opaque && same_places_) return (pixel & colour_mask_) | opaque_bits_;
    return to_.pack(over_behind(from_.unpack(pixel)));
  }

 private:
  ui::PixelLayout from_;
  ui::PixelLayout to_;
  bool same_places_;
  std::uint32_t colour_mask_;
  std::uint32_t opaque_bits_;
};

// One target row from one image row: each crop pixel becomes zoom target
// pixels, the first one only the part of them right of the shift.
void paint_row(std::uint32_t* out, int width, const std::uint32_t* source,
               const PixelConverter& convert, std::uint32_t behind, const CardView& view) {
  int x = 0;
  // At zoom 3 a shift of 2 leaves 1 target pixel of the first column; a shift of 3, which rounding
  // can give, starts at the next column with a full run.
  int column = view.shift_x / view.zoom;
  int run = view.zoom - view.shift_x % view.zoom;
  while (x < width && column < view.crop_w) {
    const int n = std::min(run, width - x);
    std::fill_n(out + x, n, convert(source[view.crop_x + column]));
    x += n;
    ++column;
    run = view.zoom;
  }
  std::fill(out + x, out + width, behind);
}

}  // namespace

double pan_progress(std::int64_t card, double age, double pan_seconds) {
  double p = std::clamp(age / pan_seconds, 0.0, 1.0);
  p = p * p * (3 - 2 * p);
  return card % 2 != 0 ? 1 - p : p;
}

CardView card_view(std::pair<int, int> image_size, std::pair<int, int> canvas_size,
                   std::int64_t card, double age, double pan_seconds) {
  const auto [iw, ih] = image_size;
  const auto [w, h] = canvas_size;
  CardView v;
  // Rounding both ratios up and taking the larger makes the enlarged image cover the canvas, so
  // neither room is negative. A 500 × 300 image on 1280 × 720 gets max(2, 3, 3) = 3, view_w 426.67
  // and room_w 73.33.
  v.zoom = std::max({2, ceil_div(w, iw), ceil_div(h, ih)});
  v.view_w = double(w) / v.zoom;
  v.view_h = double(h) / v.zoom;
  v.room_w = iw - v.view_w;
  v.room_h = ih - v.view_h;
  const double p = pan_progress(card, age, pan_seconds);
  v.x = std::max(0.0, v.room_w * p);
  // y runs against x: on an even card the view moves right and up, on an odd card left and down.
  v.y = std::max(0.0, v.room_h * (1 - p));
  v.crop_x = int(std::floor(v.x));
  v.crop_y = int(std::floor(v.y));
  // The extra pixel makes up for the shift, which is at most one zoom step. Half way through the
  // pan of that 500 × 300 image, x is 36.67, so crop_x is 36, crop_w 428 and shift_x 2, and 428 ×
  // 3 - 2 = 1282 covers 1280.
  v.crop_w = std::min(iw - v.crop_x, int(std::ceil(v.view_w)) + 1);
  v.crop_h = std::min(ih - v.crop_y, int(std::ceil(v.view_h)) + 1);
  v.shift_x = ui::round_half_even((v.x - v.crop_x) * v.zoom);
  v.shift_y = ui::round_half_even((v.y - v.crop_y) * v.zoom);
  return v;
}

void paint_card(SDL_Surface* target, SDL_Surface* image, const CardView& view) {
  const ui::PixelLayout to = ui::PixelLayout::of(target);
  const PixelConverter convert(ui::PixelLayout::of(image), to);
  const ui::PixelRows source(image);
  const ui::PixelRows rows(target);
  const std::uint32_t behind = to.pack(BEHIND);
  int painted = -1;  // the crop row the previous target row shows
  for (int y = 0; y < target->h; ++y) {
    std::uint32_t* out = rows.row(y);
    const int row = (y + view.shift_y) / view.zoom;
    if (row >= view.crop_h) {
      std::fill(out, out + target->w, behind);
    } else if (row == painted) {
      // The target row above already shows this crop row. painted starts at -1, which no row
      // equals, so y is at least 1 here.
      std::memcpy(out, rows.row(y - 1), std::size_t(target->w) * 4);
    } else {
      paint_row(out, target->w, source.row(view.crop_y + row), convert, behind, view);
      painted = row;
    }
  }
}

void blend_card(SDL_Surface* target, SDL_Surface* image, const CardView& view,
                std::uint8_t opacity) {
  const ui::Image row_image = ui::make_image(target->w, 1);
  const ui::PixelLayout to = ui::PixelLayout::of(row_image.get());
  const PixelConverter convert(ui::PixelLayout::of(image), to);
  const std::uint32_t behind = to.pack(BEHIND);
  const ui::PixelRows source(image);
  int painted = -2;  // the crop row the one-row image holds; -1: the colour behind
  for (int y = 0; y < target->h; ++y) {
    const int row = (y + view.shift_y) / view.zoom;
    const int wanted = row < view.crop_h ? row : -1;
    // The start value -2 equals neither a crop row nor -1, so the first pass fills the row image.
    if (wanted != painted) {
      const ui::PixelRows rows(row_image.get());
      if (wanted < 0) {
        std::fill(rows.row(0), rows.row(0) + target->w, behind);
      } else {
        paint_row(rows.row(0), target->w, source.row(view.crop_y + wanted), convert, behind, view);
      }
      painted = wanted;
    }
    // Runs for every y, even when the row image is unchanged, because the target pixels beneath
    // can differ from row to row.
    ui::compose(target, row_image.get(), 0, y, opacity);
  }
}

}  // namespace pallion::launcher::gui
