/*
 * Blends one 32-bit image onto another with straight alpha, or takes the channel-wise minimum of
 * the two. Both entry points go through for_each_row, which clips the placed source and hands each
 * visible row to a row operation. compose has a fast row for ARGB onto XRGB and a general one that
 * follows the channel shifts of any other layout. Both round in the same way, and a change to the
 * arithmetic of one has to be made in the other, or colours would depend on the surface format.
 */
#include "ui/composition.hpp"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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

// Returns false when nothing is visible. With x = -5 and a clip starting at 0, the target starts
// at 0 and source_x is 5, which skips the hidden columns.
bool overlap(SDL_Surface* destination, SDL_Surface* source, int x, int y, Overlap& out) {
  const SDL_Rect clip = clip_of(destination);
  const SDL_Rect placed{x, y, source->w, source->h};
  if (!SDL_IntersectRect(&clip, &placed, &out.target)) return false;
  out.source_x = out.target.x - x;
  out.source_y = out.target.y - y;
  return true;
}

// Divides by 255 with rounding, using shifts only, for products of two 8-bit values (up to 65025).
// For 200 × 128 = 25600: 25728 + 100 = 25828, and shifted right by 8 that is 100.
constexpr std::uint32_t div255(std::uint32_t v) {
  return (v + 128 + ((v + 128) >> 8)) >> 8;
}

std::uint32_t channel(std::uint32_t pixel, std::uint32_t shift) {
  return (pixel >> shift) & 255u;
}

// Source over an opaque destination: the result stays opaque.
std::uint32_t over_opaque(const PixelLayout& s, const PixelLayout& d, std::uint32_t src,
                          std::uint32_t dst, std::uint32_t sa) {
  // The two weights add up to 255, so each sum stays within 255 × 255 and no channel spills into
  // its neighbour.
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
    // Colours are weighted by alpha and divided by the total, which keeps the result straight.
    // With sa and da both 128, dst_weight is 16256 and total 48896; a source channel of 255 over 0
    // gives 170, and the alpha becomes 192. total is never zero because over_row skips sa = 0.
    const std::uint32_t sum = channel(src, ss) * sa * 255 + channel(dst, ds) * dst_weight;
    return ((sum + total / 2) / total) << ds;
  };
  return mix(s.r_shift, d.r_shift) | mix(s.g_shift, d.g_shift) | mix(s.b_shift, d.b_shift) |
         (div255(total) << d.a_shift);
}

// Moves the channels to the destination's positions. The alpha written is sa, not the source
// pixel's own, so that the opacity is kept.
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
    // This test comes first: it leaves the destination untouched and keeps a zero total out of
    // over_translucent.
    if (sa == 0) continue;
    const std::uint32_t da = d.has_alpha ? channel(dst[i], d.a_shift) : 255u;
    // An empty destination pixel is replaced rather than blended, so the colour hidden under its
    // zero alpha cannot show.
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
// the case of every frame. The same arithmetic as over_opaque without
// branches; a transparent source pixel leaves the destination as it is
// because div255(d × 255) = d. Red and blue share one multiplication: each
// product fits in 16 bits.
std::uint32_t over_xrgb(std::uint32_t s, std::uint32_t d, std::uint32_t opacity) {
  const std::uint32_t sa = div255((s >> 24) * opacity);
  const std::uint32_t keep = 255 - sa;
  // Red and blue sit 16 bits apart, and 0x800080 adds the rounding 128 to both. The masks drop the
  // low byte of red's product, which the shift would otherwise bring in above blue.
  std::uint32_t rb = (s & 0xFF00FFu) * sa + (d & 0xFF00FFu) * keep + 0x800080u;
  rb = ((rb + ((rb >> 8) & 0xFF00FFu)) >> 8) & 0xFF00FFu;
  std::uint32_t g = ((s >> 8) & 255u) * sa + ((d >> 8) & 255u) * keep + 0x80u;
  g = ((g + (g >> 8)) >> 8) & 255u;
  return rb | (g << 8);
}

#if defined(__SSE2__) || defined(_M_X64)
// Four pixels at a time in 16-bit lanes; every x86-64 processor has SSE2.
// Same arithmetic as over_xrgb.
__m128i div255_lanes(__m128i v) {
  // The largest intermediate value is 65025 + 128 + 254 = 65407, which still fits an unsigned
  // 16-bit lane. The shifts must be logical, since lanes above 32767 would count as negative.
  v = _mm_add_epi16(v, _mm_set1_epi16(128));
  return _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_epi16(v, 8)), 8);
}

__m128i over_two_pixels(__m128i s, __m128i d, __m128i opacity) {
  // Each pixel fills four lanes in the order B, G, R, A; the shuffles spread lane 3, the alpha,
  // over all four. The alpha lane of the result is of no use and is masked off by the caller.
  __m128i a = _mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3));
  a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
  a = div255_lanes(_mm_mullo_epi16(a, opacity));
  const __m128i keep = _mm_sub_epi16(_mm_set1_epi16(255), a);
  return div255_lanes(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, keep)));
}

void over_row_onto_xrgb(const std::uint32_t* src, std::uint32_t* dst, int count,
                        std::uint32_t opacity) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lanes_opacity = _mm_set1_epi16(static_cast<short>(opacity));
  const __m128i colour_bytes = _mm_set1_epi32(0x00FFFFFF);
  int i = 0;
  // Rows can start at any pixel, hence the unaligned loads and stores.
  for (; i + 4 <= count; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i low =
        over_two_pixels(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero), lanes_opacity);
    const __m128i high =
        over_two_pixels(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero), lanes_opacity);
    // Clearing the top byte gives the same pixel as over_xrgb, so the vector loop and the
    // remainder agree.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_and_si128(_mm_packus_epi16(low, high), colour_bytes));
  }
  // The last one to three pixels of a row go one by one, so nothing past count is read or written.
  for (; i < count; ++i) dst[i] = over_xrgb(src[i], dst[i], opacity);
}
#else
void over_row_onto_xrgb(const std::uint32_t* src, std::uint32_t* dst, int count,
                        std::uint32_t opacity) {
  for (int i = 0; i < count; ++i) dst[i] = over_xrgb(src[i], dst[i], opacity);
}
#endif

// The vector path reads the pixels as bytes B, G, R, A: little-endian only.
bool is_argb(const PixelLayout& l) {
  return SDL_BYTEORDER == SDL_LIL_ENDIAN && l.has_alpha && l.a_shift == 24 && l.r_shift == 16 &&
         l.g_shift == 8 && l.b_shift == 0;
}

// The destination's top byte carries no alpha here, which is why the fast path may write zero to
// it.
bool is_xrgb(const PixelLayout& l) {
  return !l.has_alpha && l.r_shift == 16 && l.g_shift == 8 && l.b_shift == 0;
}

// Alpha takes part as well: a mask pixel of alpha 0 makes the destination fully transparent, while
// white at alpha 255 changes nothing.
void minimum_row(const PixelLayout& s, const PixelLayout& d, const std::uint32_t* src,
                 std::uint32_t* dst, int count) {
  for (int i = 0; i < count; ++i) {
    const Rgba a = s.unpack(src[i]);
    const Rgba b = d.unpack(dst[i]);
    dst[i] =
        d.pack({std::min(a.r, b.r), std::min(a.g, b.g), std::min(a.b, b.b), std::min(a.a, b.a)});
  }
}

// op gets both layouts, pointers to the first visible source and destination pixels, and the
// visible width, so row operations need no clipping of their own.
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
  // Zero opacity would leave every pixel as it is, so the walk is saved.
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
