#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>

#include "ui/colour.hpp"

// The prepared images of the glass controls, keyed by everything that shapes
// them, so that a frame that redraws the same controls builds nothing.
//
// Window thread only. The cache owns its images; a caller that draws one
// holds a shared reference, so emptying the cache never pulls an image from
// under a draw in progress.
namespace pallion::ui {

struct RoundedKey {
  int w = 0;
  int h = 0;
  int radius = 0;
  Rgba fill;
  std::optional<Rgba> border;
  int width = 1;
  std::optional<Rgba> glow;

  friend bool operator==(const RoundedKey&, const RoundedKey&) = default;
};

struct GradientKey {
  int w = 0;
  int h = 0;
  Rgb top;
  Rgb bottom;
  int radius = 0;

  friend bool operator==(const GradientKey&, const GradientKey&) = default;
};

using ImageKey = std::variant<RoundedKey, GradientKey>;

struct ImageKeyHash {
  std::size_t operator()(const ImageKey& key) const;
};

// An image and the margin around the body it was built for.
struct GlassImage {
  std::shared_ptr<SDL_Surface> image;
  int pad = 0;
};

class ImageCache {
 public:
  // More entries than this and the next bounded store empties the cache.
  static constexpr std::size_t LIMIT = 160;

  const GlassImage* find(const ImageKey& key) const;

  // Stores a newly built image. A bounded store first empties the whole cache
  // when it holds more than LIMIT entries.
  const GlassImage& store(const ImageKey& key, GlassImage entry, bool bounded);

  std::size_t size() const { return entries_.size(); }
  // How many images have been built and stored since the cache was made.
  std::uint64_t built() const { return built_; }

 private:
  std::unordered_map<ImageKey, GlassImage, ImageKeyHash> entries_;
  std::uint64_t built_ = 0;
};

}  // namespace pallion::ui
