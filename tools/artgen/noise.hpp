#pragma once

#include <cstdint>

// Deterministic noise for the art: the same seed paints the same picture on
// every machine, so the packaged art never changes between builds.
namespace pallion::artgen {

// A small counter-based generator (splitmix64): fast, and its sequence is
// fixed by the seed alone.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // Uniform in [0, 1).
  double unit();
  double between(double low, double high) { return low + (high - low) * unit(); }

 private:
  std::uint64_t state_;
};

// Smooth value noise in [0, 1] on a lattice of one unit, hashed from seed.
double value_noise(double x, double y, std::uint64_t seed);

// Fractal sum of octaves of value noise, normalised to [0, 1].
double fractal_noise(double x, double y, std::uint64_t seed, int octaves);

}  // namespace pallion::artgen
