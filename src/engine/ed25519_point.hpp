#pragma once

#include <optional>
#include <span>

#include "engine/ed25519_field.hpp"

// Points of edwards25519 (-x^2 + y^2 = 1 + d x^2 y^2 over the field modulo
// 2^255 - 19) in extended coordinates: x = X/Z, y = Y/Z, x*y = T/Z. The
// addition and doubling formulas are the complete ones for this curve, so
// they give the true group result for every pair of points, small-order
// points included; that is what lets this verifier agree with other
// implementations on unusual keys and signatures.
//
// Points are plain values; the constants are computed once, on first use,
// in a thread-safe way, and are never written afterwards.
namespace pallion::ed25519 {

struct Point {
  Field x, y, z, t;
};

// A point prepared as the second operand of additions: (Y + X, Y - X, 2Z,
// 2dT). Preparing once saves work when the same point is added many times.
struct CachedPoint {
  Field y_plus_x, y_minus_x, z2, t2d;
};

const Field& curve_d();  // -121665 / 121666
const Field& sqrt_m1();  // 2^((p - 1) / 4), a square root of -1
const Point& base_point();
Point identity();

// The point whose 32-byte encoding is `bytes`, or nothing when they encode
// no point: a length other than 32, y not below p, a y with no x, or x = 0
// with the sign bit set. Every encoding that decodes is canonical.
std::optional<Point> decode_point(std::span<const std::uint8_t> bytes);
// The canonical encoding: affine y, with the low bit of x as bit 255.
Bytes32 encode_point(const Point& p);

CachedPoint cached(const Point& p);
Point operator+(const Point& a, const CachedPoint& b);
Point operator+(const Point& a, const Point& b);
Point twice(const Point& p);
Point operator-(const Point& p);

// Whether [8]P is the identity, that is whether the point lies in the
// subgroup of order 8 (the identity among them).
bool has_small_order(const Point& p);

}  // namespace pallion::ed25519
