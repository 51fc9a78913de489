#pragma once

#include <cstdint>
#include <string>

// Contents that behave like a game's files under deflate: every other seed
// gives text-like bytes (they deflate to a third or so), the rest noise that
// the publisher stores because deflate would not make it smaller.
namespace pallion::bench {

std::string game_content(std::uint64_t seed, std::size_t size);

}  // namespace pallion::bench
