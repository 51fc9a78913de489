#include "ui/composition.hpp"

#include <algorithm>

#include "ui/image.hpp"

namespace pallion::ui {
namespace {

// The part of the source that lands inside the destination's clip rectangle,
// as a destination rectangle plus the source offset of its first pixel.
struct Overlap {
  SDL_Rect target{};
  int source_x = 0;
  int source_y = 0;
};

bool overlap(SDL_Surface* destination, SDL_Surface* source, int x, int y, Overlap& out) {
  const SDL_Rect clip = clip_of(destination);
  const SDL_Rect placed{x, y, source->w, source->h};
  if (!SDL_IntersectRect(&clip, &placed, &out.target)) return false;
  out.source_x = out.target.x - x;
  out.source_y = out.target.y - y;
  return true;
}

constexpr std::uint32_t div255(std::uint32_t v) {
  return (v + 128 + ((v + 128) >> 8)) >> 8;
}

std::uint32_t channel(std::uint32_t pixel, std::uint32_t shift) {
  return (pixel >> shift) & 255u;
}

// Source over an opaque destination: the result stays opaque.
std::uint32_t over_opaque(const PixelLayout& s, const PixelLayout& d, std::uint32_t src,
                          std::uint32_t dst, std::uint32_t sa) {
  const std::uint32_t keep = 255 - sa;
  auto mix = [&](std::uint32_t ss, std::uint32_t ds) {
    return div255(channel(src, ss) * sa + channel(dst, ds) * keep) << ds;
  };
  std::uint32_t v =
      mix(s.r_shift, d.r_shift) | mix(s.g_shift, d.g_shift) | mix(s.b_shift, d.b_shift);
  return d.has_alpha ? v | (255u << d.a_shift) : v;
}

// Source over a translucent destination, with the result's alpha.
std::uint32_t over_translucent(const PixelLayout& s, const PixelLayout& d, std::uint32_t src,
                               std::uint32_t dst, std::uint32_t sa, std::uint32_t da) {
  const std::uint32_t dst_weight = da * (255 - sa);   // destination alpha × what shows through
  const std::uint32_t total = sa * 255 + dst_weight;  // result alpha × 255
  auto mix = [&](std::uint32_t ss, std::uint32_t ds) {
    const std::uint32_t sum = channel(src, ss) * sa * 255 + channel(dst, ds) * dst_weight;
    return ((sum + total / 2) / total) << ds;
  };
  return mix(s.r_shift, d.r_shift) | mix(s.g_shift, d.g_shift) | mix(s.b_shift, d.b_shift) |
         (div255(total) << d.a_shift);
}

std::uint32_t copied(const PixelLayout& s, const PixelLayout& d, std::uint32_t src,
                     std::uint32_t sa) {
  std::uint32_t v = (channel(src, s.r_shift) << d.r_shift) |
                    (channel(src, s.g_shift) << d.g_shift) | (channel(src, s.b_shift) << d.b_shift);
  return d.has_alpha ? v | (sa << d.a_shift) : v;
}

void over_row(const PixelLayout& s, const PixelLayout& d, const std::uint32_t* src,
              std::uint32_t* dst, int count, std::uint32_t opacity) {
  for (int i = 0; i < count; ++i) {
    std::uint32_t sa = s.has_alpha ? channel(src[i], s.a_shift) : 255u;
    if (opacity != 255) sa = div255(sa * opacity);
    if (sa == 0) continue;
    const std::uint32_t da = d.has_alpha ? channel(dst[i], d.a_shift) : 255u;
    if (sa == 255 || da == 0) {
      dst[i] = copied(s, d, src[i], sa);
    } else if (da == 255) {
      dst[i] = over_opaque(s, d, src[i], dst[i], sa);
    } else {
      dst[i] = over_translucent(s, d, src[i], dst[i], sa, da);
    }
  }
}

// The kit's images (ARGB8888) onto a window's surface (XRGB8888, no alpha):
// the case of every frame. The same arithmetic as over_opaque, without
// branches, so that the compiler can vectorise the loop; a transparent source
// pixel leaves the destination as it is because div255(d × 255) = d.
void over_row_onto_xrgb(const std::uint32_t* src, std::uint32_t* dst, int count,
                        std::uint32_t opacity) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t s = src[i];
    const std::uint32_t d = dst[i];
    const std::uint32_t sa = div255((s >> 24) * opacity);
    const std::uint32_t keep = 255 - sa;
    const std::uint32_t r = div255(((s >> 16) & 255u) * sa + ((d >> 16) & 255u) * keep);
    const std::uint32_t g = div255(((s >> 8) & 255u) * sa + ((d >> 8) & 255u) * keep);
    const std::uint32_t b = div255((s & 255u) * sa + (d & 255u) * keep);
    dst[i] = (r << 16) | (g << 8) | b;
  }
}

bool is_argb(const PixelLayout& l) {
  return l.has_alpha && l.a_shift == 24 && l.r_shift == 16 && l.g_shift == 8 && l.b_shift == 0;
}

bool is_xrgb(const PixelLayout& l) {
  return !l.has_alpha && l.r_shift == 16 && l.g_shift == 8 && l.b_shift == 0;
}

void minimum_row(const PixelLayout& s, const PixelLayout& d, const std::uint32_t* src,
                 std::uint32_t* dst, int count) {
  for (int i = 0; i < count; ++i) {
    const Rgba a = s.unpack(src[i]);
    const Rgba b = d.unpack(dst[i]);
    dst[i] =
        d.pack({std::min(a.r, b.r), std::min(a.g, b.g), std::min(a.b, b.b), std::min(a.a, b.a)});
  }
}

template <typename RowOp>
void for_each_row(SDL_Surface* destination, SDL_Surface* source, int x, int y, RowOp op) {
  Overlap o;
  if (!overlap(destination, source, x, y, o)) return;
  const PixelLayout s = PixelLayout::of(source);
  const PixelLayout d = PixelLayout::of(destination);
  const PixelRows src_rows(source);
  const PixelRows dst_rows(destination);
  for (int row = 0; row < o.target.h; ++row) {
    op(s, d, src_rows.row(o.source_y + row) + o.source_x,
       dst_rows.row(o.target.y + row) + o.target.x, o.target.w);
  }
}

}  // namespace

void compose(SDL_Surface* destination, SDL_Surface* source, int x, int y, std::uint8_t opacity) {
  if (opacity == 0) return;
  for_each_row(destination, source, x, y,
               [opacity](const PixelLayout& s, const PixelLayout& d, const std::uint32_t* src,
                         std::uint32_t* dst, int count) {
                 if (is_argb(s) && is_xrgb(d)) {
                   over_row_onto_xrgb(src, dst, count, opacity);
                 } else {
                   over_row(s, d, src, dst, count, opacity);
                 }
               });
}

void compose_minimum(SDL_Surface* destination, SDL_Surface* source, int x, int y) {
  for_each_row(destination, source, x, y, minimum_row);
}

}  // namespace pallion::ui
