/*
 * Hashes integer coordinates and a seed into repeatable values, then interpolates and layers them
 * into smooth noise. Random shares the same hash but feeds it a running counter, so only Random
 * depends on call order.
 */
#include "noise.hpp"

#include <cmath>

namespace pallion::artgen {
namespace {

std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double lattice(std::int64_t x, std::int64_t y, std::uint64_t seed) {
  // Hashing y before combining it with x keeps swapped coordinates from sharing a value. The top
  // 53 bits fit a double exactly, so the result stays below 1.
  std::uint64_t h = mix(seed ^ mix(static_cast<std::uint64_t>(x) * 0x9e3779b97f4a7c15ULL ^
                                   mix(static_cast<std::uint64_t>(y))));
  return static_cast<double>(h >> 11) / 9007199254740992.0;
}

double smooth(double t) {
  // The slope is zero at 0 and 1, so neighbouring cells join without visible creases.
  return t * t * t * (t * (t * 6 - 15) + 10);
}

}  // namespace

std::uint64_t Random::next() {
  state_ += 0x9e3779b97f4a7c15ULL;
  return mix(state_);
}

double Random::unit() {
  return static_cast<double>(next() >> 11) / 9007199254740992.0;
}

double value_noise(double x, double y, std::uint64_t seed) {
  double fx = std::floor(x);
  double fy = std::floor(y);
  auto ix = static_cast<std::int64_t>(fx);
  auto iy = static_cast<std::int64_t>(fy);
  double tx = smooth(x - fx);
  double ty = smooth(y - fy);
  double top = lattice(ix, iy, seed) + (lattice(ix + 1, iy, seed) - lattice(ix, iy, seed)) * tx;
  double bottom =
      lattice(ix, iy + 1, seed) + (lattice(ix + 1, iy + 1, seed) - lattice(ix, iy + 1, seed)) * tx;
  return top + (bottom - top) * ty;
}

double fractal_noise(double x, double y, std::uint64_t seed, int octaves) {
  double sum = 0;
  double weight = 1;
  double total = 0;
  for (int i = 0; i < octaves; ++i) {
    // Each octave gets its own seed so that the layers do not repeat one pattern.
    sum += value_noise(x, y, seed + static_cast<std::uint64_t>(i) * 7919) * weight;
    total += weight;
    weight *= 0.5;
    x *= 2.03;
    y *= 2.03;
  }
  return sum / total;
}

}  // namespace pallion::artgen
