#pragma once

#include <cstdint>

#include "painting.hpp"

// A postcard of the game's world: a painted map of one region, with relief
// shading, water, rivers, towns joined by a road, a grid and a compass rose.
namespace pallion::artgen {

enum class Terrain { coast, highlands, marsh, desert, isles };

struct Region {
  Terrain terrain;
  std::uint64_t seed;
};

// The map of region at width × height pixels.
Painting paint_map(const Region& region, int width, int height);

}  // namespace pallion::artgen
