#pragma once

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

// How many kills each crash scenario tries: a few in `./run test`, as many
// as PALLION_STRESS_KILLS asks under `./run stress`.
namespace pallion::testbench {

inline int stress_kills() {
  const char* value = std::getenv("PALLION_STRESS_KILLS");
  if (!value) return 4;
  int kills = 0;
  std::from_chars(value, value + std::strlen(value), kills);
  return std::max(1, kills);
}

}  // namespace pallion::testbench
