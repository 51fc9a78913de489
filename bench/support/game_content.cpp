/*
 * Generates repeatable file contents: the same seed and size give the same bytes, noise for even
 * seeds and words for odd ones.
 */
#include "game_content.hpp"

#include <iterator>
#include <random>

namespace pallion::bench {

std::string game_content(std::uint64_t seed, std::size_t size) {
  std::mt19937_64 random(seed * 7919 + 17);
  std::string bytes;
  // The last append overshoots by at most 7 bytes, so 16 spare ones avoid a reallocation before
  // the final cut.
  bytes.reserve(size + 16);
  if (seed % 2 == 0) {
    while (bytes.size() < size) {
      const std::uint64_t word = random();
      bytes.append(reinterpret_cast<const char*>(&word), sizeof word);
    }
  } else {
    static const char* const words[] = {"map ",    "unit ",   "sprite ", "0.25 ",   "frame ",
                                        "sound\n", "layer ",  "=",       "shader ", "12 ",
                                        "true\n",  "texture", "{",       "}\n",     "mesh "};
    while (bytes.size() < size) bytes += words[random() % std::size(words)];
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace pallion::bench
