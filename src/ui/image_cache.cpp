/*
 * Hashes image keys field by field and stores the built images under them. Equality of keys
 * decides a match, so a hash collision costs time but cannot return the wrong image.
 */
#include "ui/image_cache.hpp"

namespace pallion::ui {
namespace {

class Hasher {
 public:
  void add(std::uint64_t v) { state_ = (state_ ^ v) * 0x100000001b3ULL; }
  void add(Rgb c) { add((std::uint64_t{c.r} << 16) | (std::uint64_t{c.g} << 8) | c.b); }
  void add(Rgba c) {
    add((std::uint64_t{c.r} << 24) | (std::uint64_t{c.g} << 16) | (std::uint64_t{c.b} << 8) | c.a);
  }
  void add(const std::optional<Rgba>& c) {
    // Presence is hashed first, so no colour (0) differs from a present, fully transparent black
    // (1, then 0).
    add(std::uint64_t{c.has_value()});
    if (c) add(*c);
  }
  std::size_t value() const { return static_cast<std::size_t>(state_); }

 private:
  std::uint64_t state_ = 0xcbf29ce484222325ULL;
};

}  // namespace

std::size_t ImageKeyHash::operator()(const ImageKey& key) const {
  Hasher h;
  h.add(key.index());
  if (const auto* r = std::get_if<RoundedKey>(&key)) {
    h.add(std::uint64_t(r->w));
    h.add(std::uint64_t(r->h));
    h.add(std::uint64_t(r->radius));
    h.add(r->fill);
    h.add(r->border);
    h.add(std::uint64_t(r->width));
    h.add(r->glow);
  } else {
    const auto& g = std::get<GradientKey>(key);
    h.add(std::uint64_t(g.w));
    h.add(std::uint64_t(g.h));
    h.add(g.top);
    h.add(g.bottom);
    h.add(std::uint64_t(g.radius));
  }
  return h.value();
}

const GlassImage* ImageCache::find(const ImageKey& key) const {
  auto found = entries_.find(key);
  // The pointer survives later insertions but not a clear, so callers copy the entry.
  return found == entries_.end() ? nullptr : &found->second;
}

const GlassImage& ImageCache::store(const ImageKey& key, GlassImage entry, bool bounded) {
  // Exactly 160 entries still pass, so the map can reach 161 before a bounded store clears it.
  if (bounded && entries_.size() > LIMIT) entries_.clear();
  ++built_;
  return entries_.insert_or_assign(key, std::move(entry)).first->second;
}

}  // namespace pallion::ui
