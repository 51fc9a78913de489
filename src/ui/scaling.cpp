/*
 * Resizes images by filtering or by picking single pixels. The smooth path turns the source into
 * premultiplied floats, resamples first along x and then along y, and converts back to bytes at
 * the end, so rounding happens once. Both passes share resample, which takes its weights from
 * filter_taps. The nearest path skips the floats and copies one source pixel per target pixel.
 */
#include "ui/scaling.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pallion::ui {
namespace {

// The source pixels one target pixel draws from along one axis, and how much.
struct Taps {
  int first = 0;
  std::vector<float> weights;
};

std::vector<Taps> filter_taps(int source_size, int target_size) {
  const double scale = double(source_size) / target_size;
  // The triangle's half-width in source pixels. From 4 pixels to 2, scale and support are 2, and
  // target 0 has its centre at 1, giving weights 0.75, 0.75, 0.25 and 0 before normalising.
  const double support = std::max(1.0, scale);
  std::vector<Taps> all(target_size);
  for (int t = 0; t < target_size; ++t) {
    const double centre = (t + 0.5) * scale;
    // Both ends are cut to the image, so pixels near an edge draw from fewer neighbours.
    const int first = std::max(0, static_cast<int>(std::floor(centre - support)));
    const int last = std::min(source_size - 1, static_cast<int>(std::ceil(centre + support)));
    Taps& taps = all[t];
    taps.first = first;
    double sum = 0;
    for (int i = first; i <= last; ++i) {
      const double w = std::max(0.0, 1.0 - std::abs(i + 0.5 - centre) / support);
      taps.weights.push_back(static_cast<float>(w));
      sum += w;
    }
    if (sum <= 0) {  // not reached for sizes of 1 and more; never divide by zero
      taps.weights.assign(1, 1.0f);
      taps.first = std::clamp(static_cast<int>(centre), 0, source_size - 1);
      continue;
    }
    // Weights that add up to 1 keep a flat colour flat, also where the edge cut the window short.
    for (float& w : taps.weights) w = static_cast<float>(w / sum);
  }
  return all;
}

// Premultiplied RGBA as floats, four per pixel, row after row.
using Plane = std::vector<float>;

Plane premultiplied(SDL_Surface* source) {
  const PixelLayout layout = PixelLayout::of(source);
  const PixelRows rows(source);
  Plane plane(std::size_t(source->w) * source->h * 4);
  float* out = plane.data();
  for (int y = 0; y < source->h; ++y) {
    for (int x = 0; x < source->w; ++x) {
      const Rgba c = layout.unpack(rows.row(y)[x]);
      // Alpha itself stays in 0 to 255: red 255 at alpha 128 is stored as 128, 0, 0, 128.
      const float a = c.a / 255.0f;
      *out++ = c.r * a;
      *out++ = c.g * a;
      *out++ = c.b * a;
      *out++ = c.a;
    }
  }
  return plane;
}

// Resamples along x (stride 4 floats between neighbours) or along y.
Plane resample(const Plane& in, int w, int h, int target, bool along_x) {
  // The weights depend on one coordinate alone, so one set serves all rows or all columns.
  const std::vector<Taps> taps = filter_taps(along_x ? w : h, target);
  const int out_w = along_x ? target : w;
  const int out_h = along_x ? h : target;
  Plane out(std::size_t(out_w) * out_h * 4, 0.0f);
  for (int y = 0; y < out_h; ++y) {
    for (int x = 0; x < out_w; ++x) {
      const Taps& t = taps[along_x ? x : y];
      float* o = &out[(std::size_t(y) * out_w + x) * 4];
      for (std::size_t k = 0; k < t.weights.size(); ++k) {
        const int sx = along_x ? t.first + int(k) : x;
        const int sy = along_x ? y : t.first + int(k);
        const float* p = &in[(std::size_t(sy) * w + sx) * 4];
        for (int c = 0; c < 4; ++c) o[c] += p[c] * t.weights[k];
      }
    }
  }
  return out;
}

std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

Image from_premultiplied(const Plane& plane, int w, int h) {
  Image image = make_image(w, h);
  const PixelLayout layout = PixelLayout::of(image.get());
  const PixelRows rows(image.get());
  const float* p = plane.data();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x, p += 4) {
      const std::uint8_t a = to_byte(p[3]);
      // The new image is already transparent, so the pixel can stay as it is. This also keeps an
      // alpha of 0 out of the division below.
      if (a == 0) continue;
      const float unmul = 255.0f / p[3];  // undoes the premultiplication
      rows.row(y)[x] =
          layout.pack({to_byte(p[0] * unmul), to_byte(p[1] * unmul), to_byte(p[2] * unmul), a});
    }
  }
  return image;
}

}  // namespace

Image scale_smooth(SDL_Surface* source, int width, int height) {
  // Must precede the passes, since filter_taps divides by the target size.
  width = std::max(1, width);
  height = std::max(1, height);
  if (source->w <= 0 || source->h <= 0) return make_image(width, height);
  // The first pass changes the width alone, so the second still reads source->h rows.
  const Plane across = resample(premultiplied(source), source->w, source->h, width, true);
  const Plane both = resample(across, width, source->h, height, false);
  return from_premultiplied(both, width, height);
}

Image scale_nearest(SDL_Surface* source, int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  Image image = make_image(width, height);
  if (source->w <= 0 || source->h <= 0) return image;
  const PixelLayout from = PixelLayout::of(source);
  const PixelLayout to = PixelLayout::of(image.get());
  const PixelRows in(source);
  const PixelRows out(image.get());
  for (int y = 0; y < height; ++y) {
    // From 4 rows to 2, the centres 0.5 and 1.5 pick rows 1 and 3. The centre lies below height,
    // so sy stays inside the source.
    const int sy = static_cast<int>((y + 0.5) * source->h / height);
    for (int x = 0; x < width; ++x) {
      const int sx = static_cast<int>((x + 0.5) * source->w / width);
      // Unpacking and repacking converts between channel orders, and a source without alpha
      // becomes opaque.
      out.row(y)[x] = to.pack(from.unpack(in.row(sy)[sx]));
    }
  }
  return image;
}

}  // namespace pallion::ui
