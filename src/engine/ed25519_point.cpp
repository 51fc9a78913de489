#include "engine/ed25519_point.hpp"

namespace pallion::ed25519 {
namespace {

Bytes32 exponent_bytes(std::uint8_t low, std::uint8_t middle, std::uint8_t high) {
  Bytes32 e;
  e.fill(middle);
  e[0] = low;
  e[31] = high;
  return e;
}

Point compute_base_point() {
  // y = 4/5 with the sign bit 0 (x even).
  const Field y = Field::from_integer(4) * invert(Field::from_integer(5));
  return *decode_point(y.to_bytes());
}

}  // namespace

const Field& curve_d() {
  static const Field d = -(Field::from_integer(121665) * invert(Field::from_integer(121666)));
  return d;
}

const Field& sqrt_m1() {
  // (p - 1) / 4 = 2^253 - 5.
  static const Field root = power(Field::from_integer(2), exponent_bytes(0xfb, 0xff, 0x1f));
  return root;
}

const Point& base_point() {
  static const Point b = compute_base_point();
  return b;
}

Point identity() {
  const Field one = Field::from_integer(1);
  return {Field{}, one, one, Field{}};
}

std::optional<Point> decode_point(std::span<const std::uint8_t> bytes) {
  if (bytes.size() != 32) return std::nullopt;
  const std::span<const std::uint8_t, 32> fixed(bytes.data(), 32);
  const bool sign = (bytes[31] >> 7) != 0;
  const Field y = Field::from_bytes(fixed);
  // y's canonical encoding differs from the input (sign bit aside) exactly
  // when the input's y is p or more.
  Bytes32 canonical = y.to_bytes();
  canonical[31] |= static_cast<std::uint8_t>(sign << 7);
  if (!std::equal(canonical.begin(), canonical.end(), bytes.begin())) return std::nullopt;

  // x^2 = u / v with u = y^2 - 1 and v = d y^2 + 1. The candidate
  // u v^3 (u v^7)^((p - 5) / 8) equals (u / v)^((p + 3) / 8) without an
  // inversion; v is never zero, because -1/d is not a square.
  const Field one = Field::from_integer(1);
  const Field y2 = square(y);
  const Field u = y2 - one;
  const Field v = curve_d() * y2 + one;
  const Field v3 = square(v) * v;
  Field x = u * v3 * pow_p58(u * square(v3) * v);
  const Field vx2 = v * square(x);
  if (!(vx2 == u)) {
    if (!(vx2 == -u)) return std::nullopt;  // u / v is not a square
    x = x * sqrt_m1();
  }
  if (x.is_zero() && sign) return std::nullopt;
  if (x.is_odd() != sign) x = -x;
  return Point{x, y, one, x * y};
}

Bytes32 encode_point(const Point& p) {
  const Field zi = invert(p.z);
  const Field x = p.x * zi;
  Bytes32 out = (p.y * zi).to_bytes();
  out[31] |= static_cast<std::uint8_t>(x.is_odd() << 7);
  return out;
}

CachedPoint cached(const Point& p) {
  return {p.y + p.x, p.y - p.x, p.z + p.z, (p.t + p.t) * curve_d()};
}

Point operator+(const Point& a, const CachedPoint& b) {
  const Field pa = (a.y - a.x) * b.y_minus_x;
  const Field pb = (a.y + a.x) * b.y_plus_x;
  const Field c = a.t * b.t2d;
  const Field d = a.z * b.z2;
  const Field e = pb - pa, f = d - c, g = d + c, h = pb + pa;
  return {e * f, g * h, f * g, e * h};
}

Point operator+(const Point& a, const Point& b) {
  return a + cached(b);
}

Point twice(const Point& p) {
  const Field a = square(p.x);
  const Field b = square(p.y);
  const Field z2 = square(p.z);
  const Field c = z2 + z2;
  const Field h = a + b;
  const Field e = h - square(p.x + p.y);
  const Field g = a - b;
  const Field f = c + g;
  return {e * f, g * h, f * g, e * h};
}

Point operator-(const Point& p) {
  return {-p.x, p.y, p.z, -p.t};
}

bool has_small_order(const Point& p) {
  const Point eight = twice(twice(twice(p)));
  return eight.x.is_zero() && eight.y == eight.z;
}

}  // namespace pallion::ed25519
