#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The fixed parts of the ZIP format that the reader and the publisher's writer
// share: record signatures and lengths, saturated field values, flag bits and
// the little-endian field access. Nothing here holds state.
namespace pallion::zip {

inline constexpr uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;
inline constexpr uint32_t CENTRAL_HEADER_SIGNATURE = 0x02014b50;
inline constexpr uint32_t END_SIGNATURE = 0x06054b50;
inline constexpr uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
inline constexpr uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;

inline constexpr size_t LOCAL_HEADER_SIZE = 30;
inline constexpr size_t CENTRAL_HEADER_SIZE = 46;
inline constexpr size_t END_SIZE = 22;
inline constexpr size_t ZIP64_END_SIZE = 56;
inline constexpr size_t ZIP64_LOCATOR_SIZE = 20;
inline constexpr size_t MAX_COMMENT_SIZE = 0xFFFF;

// A 16- or 32-bit field holding this value means "see the ZIP64 records".
inline constexpr uint16_t SATURATED_16 = 0xFFFF;
inline constexpr uint32_t SATURATED_32 = 0xFFFFFFFF;
inline constexpr uint16_t ZIP64_EXTRA_ID = 0x0001;

inline constexpr uint16_t FLAG_ENCRYPTED = 1u << 0;
inline constexpr uint16_t FLAG_DATA_DESCRIPTOR = 1u << 3;
inline constexpr uint16_t FLAG_UTF8_NAME = 1u << 11;

inline constexpr uint16_t METHOD_STORED = 0;
inline constexpr uint16_t METHOD_DEFLATED = 8;

// The host system in the upper byte of "version made by".
inline constexpr uint8_t HOST_UNIX = 3;
// MS-DOS attribute bits in the low byte of the external attributes.
inline constexpr uint32_t DOS_FOLDER_ATTRIBUTE = 0x10;
// Unix st_mode bits, kept in the upper 16 bits of the external attributes
// when the entry was made by a Unix host. Spelled out so that the support
// layer needs no operating-system header.
inline constexpr uint32_t UNIX_TYPE_MASK = 0170000;
inline constexpr uint32_t UNIX_REGULAR_FILE = 0100000;
inline constexpr uint32_t UNIX_FOLDER = 0040000;
inline constexpr uint32_t UNIX_SYMLINK = 0120000;

// MS-DOS date and time of 1980-01-01 00:00:00, the earliest the format holds.
inline constexpr uint16_t DOS_DATE_1980 = (1u << 5) | 1u;
inline constexpr uint16_t DOS_TIME_MIDNIGHT = 0;

inline uint16_t read_u16(const unsigned char* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t read_u32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t read_u64(const unsigned char* p) {
  return static_cast<uint64_t>(read_u32(p)) | (static_cast<uint64_t>(read_u32(p + 4)) << 32);
}

inline void put_u16(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8);
}

inline void put_u32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

inline void put_u64(std::string& out, uint64_t value) {
  for (int shift = 0; shift < 64; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

}  // namespace pallion::zip
