/*
 * Builds a region's map in layers over one height field, which is computed once and then only
 * read. The heights decide ground colour, shading, coastline, river courses and where towns may
 * stand, with SEA as the shared boundary between land and water. Ground must come first because it
 * sets each pixel outright, while the later layers blend over it. Noise and random draws both
 * derive from the region's seed, so the order of the draws is part of the result.
 */
#include "map_postcard.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "noise.hpp"

namespace pallion::artgen {
namespace {

// Heights below this are water. The colour ramps place their shore stops around the same value, so
// moving it means moving those stops too.
constexpr double SEA = 0.45;

// Stops must be in strictly ascending order, since ramp_colour divides by the gap between
// neighbours.
struct Stop {
  double height;
  Colour colour;
};

// Colour by height: water below SEA, then the region's land bands.
std::vector<Stop> ramp(Terrain terrain) {
  switch (terrain) {
    case Terrain::desert:
      return {{0.0, {18, 52, 84}},    {0.44, {40, 118, 140}}, {0.46, {236, 212, 150}},
              {0.6, {222, 176, 104}}, {0.75, {190, 128, 74}}, {0.9, {150, 96, 66}},
              {1.0, {196, 150, 110}}};
    case Terrain::marsh:
      return {{0.0, {22, 48, 52}},   {0.44, {52, 92, 86}}, {0.46, {118, 128, 78}},
              {0.55, {84, 116, 60}}, {0.7, {52, 84, 48}},  {0.85, {76, 92, 64}},
              {1.0, {112, 118, 96}}};
    default:
      return {{0.0, {10, 34, 78}},     {0.42, {34, 96, 148}},  {0.45, {70, 150, 180}},
              {0.46, {218, 200, 146}}, {0.5, {110, 156, 70}},  {0.62, {64, 118, 56}},
              {0.74, {44, 88, 48}},    {0.84, {122, 108, 92}}, {0.93, {170, 160, 150}},
              {1.0, {240, 242, 246}}};
  }
}

// Blends between the two stops around h. On the default ramp, 0.48 lies halfway between 0.46 and
// 0.5 and gives 164, 178, 108.
Colour ramp_colour(const std::vector<Stop>& stops, double h) {
  h = std::clamp(h, 0.0, 1.0);
  for (std::size_t i = 1; i < stops.size(); ++i)
    if (h <= stops[i].height) {
      double t = (h - stops[i - 1].height) / (stops[i].height - stops[i - 1].height);
      return mix(stops[i - 1].colour, stops[i].colour, t);
    }
  return stops.back().colour;
}

// Noise is scaled in pixels but the large shapes in fractions of the size, so a larger map shows
// more detail features over the same layout. The result may leave 0 to 1; ramp_colour clamps it.
double height_at(const Region& r, double x, double y, int w, int h) {
  double nx = x / w;
  double ny = y / h;
  double base = fractal_noise(x / 110.0, y / 110.0, r.seed, 6);
  switch (r.terrain) {
    case Terrain::coast:
      // Land falls away to the right: with base at 0.5 the height is about 0.84 at the left edge
      // and 0.29 at the right, crossing SEA near nx 0.70.
      return base * 0.75 + (0.62 - nx) * 0.55 + 0.12;
    case Terrain::highlands: {
      // Folding the noise around 0.5 turns its middle values into crests of height 1 and both
      // extremes into valleys, which gives long ridges instead of round hills.
      double ridge = 1.0 - std::abs(2.0 * fractal_noise(x / 90.0, y / 90.0, r.seed + 1, 5) - 1.0);
      return 0.38 + ridge * 0.5 + (base - 0.5) * 0.3;
    }
    case Terrain::marsh:
      return 0.47 + (base - 0.5) * 0.45 +
             (fractal_noise(x / 25.0, y / 25.0, r.seed + 2, 3) - 0.5) * 0.12;
    case Terrain::desert: {
      // Adding base to the phase bends the otherwise straight dune lines.
      double dunes = std::sin(x / 14.0 + base * 14.0 + y / 40.0) * 0.06;
      // Lowering a small disc by 0.2 takes typical ground from 0.6 to 0.4, below SEA, so the oasis
      // is painted as water.
      double oasis = std::hypot(nx - 0.62, ny - 0.45) < 0.07 ? -0.2 : 0.0;
      return 0.6 + dunes + (base - 0.5) * 0.5 + oasis;
    }
    case Terrain::isles: {
      double dx = nx - 0.5;
      double dy = ny - 0.5;
      // Height drops with distance from the centre: with base at 0.5 it is about 0.6 in the middle
      // and 0.2 in the corners, so sea surrounds the islands.
      return base * 1.15 - std::sqrt(dx * dx + dy * dy) * 0.55 + 0.02;
    }
  }
  return base;
}

std::vector<double> height_field(const Region& r, int w, int h) {
  std::vector<double> field(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      field[static_cast<std::size_t>(y) * w + x] = height_at(r, x, y, w, h);
  return field;
}

// Light from the upper left, as old maps draw relief.
double relief(const std::vector<double>& f, int w, int h, int x, int y) {
  // Edge pixels reuse their own row or column, and water counts as flat at SEA so the sea floor
  // does not shade the shore.
  auto at = [&](int px, int py) {
    px = std::clamp(px, 0, w - 1);
    py = std::clamp(py, 0, h - 1);
    return std::max(f[static_cast<std::size_t>(py) * w + px], SEA);
  };
  double dx = at(x + 1, y) - at(x - 1, y);
  double dy = at(x, y + 1) - at(x, y - 1);
  // Flat ground keeps its colour at factor 1. The limits stop steep slopes from turning black or
  // washing out; a combined difference of 0.05 already reaches 0.55.
  return std::clamp(1.0 - (dx + dy) * 9.0, 0.55, 1.35);
}

void paint_ground(Painting& p, const Region& r, const std::vector<double>& f) {
  std::vector<Stop> stops = ramp(r.terrain);
  int w = p.width();
  for (int y = 0; y < p.height(); ++y)
    for (int x = 0; x < w; ++x) {
      double height = f[static_cast<std::size_t>(y) * w + x];
      Colour c = ramp_colour(stops, height);
      if (height >= SEA) {
        c = scaled(c, relief(f, w, p.height(), x, y));
      } else {
        // Ripples on open water, stronger where it is shallow.
        double wave = std::sin(x / 3.0 + fractal_noise(x / 30.0, y / 30.0, r.seed + 3, 2) * 12.0);
        c = scaled(c, 1.0 + wave * 0.04 * (height / SEA));
      }
      // Brush grain and slow tint drift make flat bands look painted.
      double drift = (fractal_noise(x / 60.0, y / 60.0, r.seed + 4, 3) - 0.5) * 0.16;
      double grain = (value_noise(x * 0.9, y * 0.9, r.seed + 5) - 0.5) * 12.0;
      // Blue drifts against red and green, so patches turn warmer or cooler. Channels may pass 0
      // or 255 here; Painting::image clamps them at the end.
      p.at(x, y) = {c.r * (1 + drift) + grain, c.g * (1 + drift) + grain,
                    c.b * (1 - drift) + grain};
    }
}

bool is_water(const std::vector<double>& f, int w, int x, int y) {
  return f[static_cast<std::size_t>(y) * w + x] < SEA;
}

void ink_coastline(Painting& p, const std::vector<double>& f) {
  int w = p.width();
  // The outermost pixels are skipped so that all four neighbours exist in the field.
  for (int y = 1; y + 1 < p.height(); ++y)
    for (int x = 1; x + 1 < w; ++x) {
      if (is_water(f, w, x, y)) continue;
      if (is_water(f, w, x + 1, y) || is_water(f, w, x - 1, y) || is_water(f, w, x, y + 1) ||
          is_water(f, w, x, y - 1))
        p.blend(x, y, {58, 44, 30}, 0.75);
    }
}

// A river runs downhill from a spring until it reaches water.
void draw_river(Painting& p, const std::vector<double>& f, int x, int y, Random& random) {
  int w = p.width();
  // The step limit ends walks that never reach water: the lowest neighbour is taken even when it
  // is higher than the current pixel, so a river can wander inside a hollow.
  for (int step = 0; step < 900; ++step) {
    if (is_water(f, w, x, y)) return;
    p.blend(x, y, {44, 104, 158}, 0.9);
    p.blend(x + 1, y, {44, 104, 158}, 0.5);
    int best_x = x;
    int best_y = y;
    double best = 1e9;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        int nx = std::clamp(x + dx, 0, w - 1);
        int ny = std::clamp(y + dy, 0, p.height() - 1);
        if (nx == x && ny == y) continue;
        // The small random addition makes the course meander where neighbours are nearly level.
        double v = f[static_cast<std::size_t>(ny) * w + nx] + random.unit() * 0.004;
        if (v < best) {
          best = v;
          best_x = nx;
          best_y = ny;
        }
      }
    x = best_x;
    y = best_y;
  }
}

struct Spot {
  int x;
  int y;
};

// Draws random positions and keeps those strictly between low and high and more than 90 pixels
// from spots already kept. The tries are limited, so callers may get fewer than count, or none.
std::vector<Spot> land_spots(const std::vector<double>& f, int w, int h, Random& random, double low,
                             double high, int count) {
  std::vector<Spot> spots;
  for (int tries = 0; tries < 4000 && static_cast<int>(spots.size()) < count; ++tries) {
    // Braces evaluate left to right, so x takes the first draw with any compiler.
    Spot s{static_cast<int>(random.between(40, w - 40)),
           static_cast<int>(random.between(40, h - 40))};
    double v = f[static_cast<std::size_t>(s.y) * w + s.x];
    bool apart = std::all_of(spots.begin(), spots.end(),
                             [&](Spot o) { return std::hypot(o.x - s.x, o.y - s.y) > 90; });
    if (v > low && v < high && apart) spots.push_back(s);
  }
  // Left-to-right order lets the road link neighbours in the list without doubling back across the
  // map.
  std::sort(spots.begin(), spots.end(), [](Spot a, Spot b) { return a.x < b.x; });
  return spots;
}

void draw_road(Painting& p, Spot a, Spot b) {
  // About one step per pixel. Two equal spots give zero steps, so the divisions by steps are not
  // reached.
  int steps = static_cast<int>(std::hypot(b.x - a.x, b.y - a.y));
  for (int i = 0; i < steps; ++i) {
    if ((i / 4) % 2) continue;  // dashes
    double t = static_cast<double>(i) / steps;
    // The offset runs at right angles to the straight line: nothing at the ends, about 14 pixels
    // in the middle, so the road still meets both towns.
    double bend = std::sin(t * 3.14159) * 14.0;
    int x = static_cast<int>(a.x + (b.x - a.x) * t - (b.y - a.y) / double(steps) * bend);
    int y = static_cast<int>(a.y + (b.y - a.y) * t + (b.x - a.x) / double(steps) * bend);
    p.blend(x, y, {120, 52, 34}, 0.85);
    p.blend(x, y + 1, {120, 52, 34}, 0.5);
  }
}

void draw_town(Painting& p, Spot s) {
  for (int dy = -6; dy <= 6; ++dy)
    for (int dx = -6; dx <= 6; ++dx) {
      // Summing the offsets gives a diamond: light up to 4, a dark border at 5 and 6, and
      // untouched corners beyond.
      int d = std::abs(dx) + std::abs(dy);
      if (d <= 4)
        p.blend(s.x + dx, s.y + dy, {250, 206, 86}, 1.0);
      else if (d <= 6)
        p.blend(s.x + dx, s.y + dy, {52, 30, 18}, 0.9);
    }
  p.blend(s.x, s.y, {160, 40, 30}, 1.0);
}

void draw_compass(Painting& p, int cx, int cy) {
  for (int y = -34; y <= 34; ++y)
    for (int x = -34; x <= 34; ++x) {
      double r = std::hypot(x, y);
      double angle = std::atan2(y, x);
      // An eight-pointed star: long points on the axes, short on the diagonals.
      double spike = std::pow(std::abs(std::cos(2 * angle)), 8) * 26 + 6;
      // Long points reach 32 pixels and short ones 18, so the 34-pixel loop range holds the whole
      // star and its ring.
      double shorter = std::pow(std::abs(std::sin(2 * angle)), 8) * 12 + 6;
      double reach = std::max(spike, shorter);
      if (r < reach)
        p.blend(cx + x, cy + y, r < 5 ? Colour{120, 40, 30} : Colour{236, 220, 180}, 0.9);
      if (std::abs(r - 30) < 1.2) p.blend(cx + x, cy + y, {70, 50, 34}, 0.8);
    }
}

void draw_grid_and_frame(Painting& p) {
  int w = p.width();
  int h = p.height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      if (x % 100 == 0 || y % 100 == 0) p.blend(x, y, {236, 224, 190}, 0.14);
      double dx = (x - w / 2.0) / (w / 2.0);
      double dy = (y - h / 2.0) / (h / 2.0);
      // The edges darken from the middle outwards: opacity is 0 at the centre, 0.275 at the middle
      // of a side and the full 0.55 in the corners.
      double edge = std::clamp((dx * dx + dy * dy - 0.45) / 1.1, 0.0, 1.0);
      p.blend(x, y, {40, 26, 14}, edge * 0.55);
    }
}

}  // namespace

Painting paint_map(const Region& region, int width, int height) {
  Painting p(width, height);
  std::vector<double> f = height_field(region, width, height);
  paint_ground(p, region, f);
  ink_coastline(p, f);
  // Springs, river courses and towns share this generator in turn, so an extra draw in one step
  // moves everything placed after it.
  Random random(region.seed * 31 + 7);
  if (region.terrain != Terrain::desert)
    for (Spot s : land_spots(f, width, height, random, 0.7, 0.85, 3))
      draw_river(p, f, s.x, s.y, random);
  // This band lies above the shore and below the 0.7 where springs begin.
  std::vector<Spot> towns = land_spots(f, width, height, random, 0.48, 0.66, 5);
  // Fewer than two towns means no road. Towns are drawn afterwards so that they cover the road
  // ends.
  for (std::size_t i = 1; i < towns.size(); ++i) draw_road(p, towns[i - 1], towns[i]);
  for (Spot s : towns) draw_town(p, s);
  draw_grid_and_frame(p);
  // Coming last keeps the compass clear of the grid and the darkened corner.
  draw_compass(p, width - 70, height - 70);
  return p;
}

}  // namespace pallion::artgen
