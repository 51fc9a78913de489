#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/zip_format.hpp"

// ZIP archives built byte for byte, for tests that need names, flags or
// fields no well-behaved writer produces (a member named "../x", a link
// entry, a damaged field at a known offset).
namespace pallion::testbench {

// A member of a hand-made archive.
struct RawMember {
  std::string name;
  std::string content;
  uint16_t method = zip::METHOD_STORED;
  uint16_t flags = 0;
  uint16_t made_by = (zip::HOST_UNIX << 8) | 30;
  uint32_t external_attributes = (zip::UNIX_REGULAR_FILE | 0644) << 16;
  // As a streaming writer leaves it: flag bit 3, zero CRC and sizes in the
  // local header, and the true ones in a descriptor after the data.
  bool descriptor = false;
  // An extra field that only the local header carries, as writers that put
  // longer time stamps there than in the central directory do.
  std::string local_extra;
};

struct RawZip {
  std::string bytes;
  std::vector<size_t> local;    // offset of each local header
  std::vector<size_t> central;  // offset of each central directory entry
  size_t directory = 0;
  size_t end = 0;  // the classic end record
  size_t zip64_end = 0;
  size_t locator = 0;
};

// Builds a ZIP byte for byte. With zip64, every size and offset of the
// central directory and the end record is saturated and carried by the ZIP64
// extra field and records instead.
RawZip build_zip(const std::vector<RawMember>& members, bool zip64 = false,
                 std::string_view comment = {});

}  // namespace pallion::testbench
