#pragma once

#include <string>
#include <vector>

// Chunked framing that never ends, one case per part of the framing that can
// grow: the chunk-size line, its extensions and the trailer section. The
// workbench origin sends `chunked` once and then `flood` without end.
namespace pallion::testbench {

struct FramingFlood {
  const char* name;
  std::string chunked;
  std::string flood;
};

inline std::vector<FramingFlood> framing_floods() {
  return {
      {"chunk-size line", "1", "0"},
      {"chunk extensions", "1", ";a=b"},
      {"trailer section", "4\r\nbody\r\n0\r\n", "X-Filler: y\r\n"},
  };
}

}  // namespace pallion::testbench
