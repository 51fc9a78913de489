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

int ceil_div(int a, int b) {
  return (a + b - 1) / b;
}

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

// One target row from one image row: each crop pixel becomes zoom target
// pixels, starting shift pixels into the first one.
void paint_row(std::uint32_t* out, int width, const std::uint32_t* source,
               const ui::PixelLayout& from, const ui::PixelLayout& to, const CardView& view) {
  const std::uint32_t behind = to.pack(BEHIND);
  int column = view.shift_x / view.zoom;
  int within = view.shift_x % view.zoom;
  std::uint32_t value = 0;
  bool fresh = false;
  for (int x = 0; x < width; ++x) {
    if (column >= view.crop_w) {
      std::fill(out + x, out + width, behind);
      return;
    }
    if (!fresh) {
      value = to.pack(over_behind(from.unpack(source[view.crop_x + column])));
      fresh = true;
    }
    out[x] = value;
    if (++within == view.zoom) {
      within = 0;
      ++column;
      fresh = false;
    }
  }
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
  v.zoom = std::max({2, ceil_div(w, iw), ceil_div(h, ih)});
  v.view_w = double(w) / v.zoom;
  v.view_h = double(h) / v.zoom;
  v.room_w = iw - v.view_w;
  v.room_h = ih - v.view_h;
  const double p = pan_progress(card, age, pan_seconds);
  v.x = std::max(0.0, v.room_w * p);
  v.y = std::max(0.0, v.room_h * (1 - p));
  v.crop_x = int(std::floor(v.x));
  v.crop_y = int(std::floor(v.y));
  v.crop_w = std::min(iw - v.crop_x, int(std::ceil(v.view_w)) + 1);
  v.crop_h = std::min(ih - v.crop_y, int(std::ceil(v.view_h)) + 1);
  v.shift_x = ui::round_half_even((v.x - v.crop_x) * v.zoom);
  v.shift_y = ui::round_half_even((v.y - v.crop_y) * v.zoom);
  return v;
}

void paint_card(SDL_Surface* target, SDL_Surface* image, const CardView& view) {
  const ui::PixelLayout from = ui::PixelLayout::of(image);
  const ui::PixelLayout to = ui::PixelLayout::of(target);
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
      std::memcpy(out, rows.row(y - 1), std::size_t(target->w) * 4);
    } else {
      paint_row(out, target->w, source.row(view.crop_y + row), from, to, view);
      painted = row;
    }
  }
}

void blend_card(SDL_Surface* target, SDL_Surface* image, const CardView& view,
                std::uint8_t opacity) {
  const ui::Image row_image = ui::make_image(target->w, 1);
  const ui::PixelLayout from = ui::PixelLayout::of(image);
  const ui::PixelLayout to = ui::PixelLayout::of(row_image.get());
  const ui::PixelRows source(image);
  int painted = -2;  // the crop row the one-row image holds; -1: the colour behind
  for (int y = 0; y < target->h; ++y) {
    const int row = (y + view.shift_y) / view.zoom;
    const int wanted = row < view.crop_h ? row : -1;
    if (wanted != painted) {
      const ui::PixelRows rows(row_image.get());
      if (wanted < 0) {
        std::fill(rows.row(0), rows.row(0) + target->w, to.pack(BEHIND));
      } else {
        paint_row(rows.row(0), target->w, source.row(view.crop_y + wanted), from, to, view);
      }
      painted = wanted;
    }
    ui::compose(target, row_image.get(), 0, y, opacity);
  }
}

}  // namespace pallion::launcher::gui
