#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// Reading published bytes the way a launcher decodes what it downloads: a
// byte range of a file, stored as it is or raw-deflated, streamed in pieces
// through a SHA-256 and never held whole, so that files of any size cost the
// same memory. Any thread may call these; each call opens its own handle.
namespace pallion::publish {

// Hands `length` bytes of `file` from `offset` to `take`, in pieces. Throws
// std::system_error when the file cannot be read that far.
void read_range(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t length,
                const std::function<void(const char*, std::size_t)>& take);

// What decoding a range gave.
struct Decoded {
  std::uint64_t size = 0;  // bytes produced, at most one more than asked for
  std::string sha256;
  bool ended = true;                     // the deflate stream reached its end
  std::optional<std::string> malformed;  // zlib's reason for a broken stream
};

// Decodes `length` bytes of `file` from `offset` by `method` (0 stored, 8 raw
// deflate), stopping once more than `size` bytes have come out. Throws
// std::system_error when the file cannot be read that far.
Decoded decode_range(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t length,
                     int method, std::uint64_t size);

// The SHA-256 of `length` bytes of `file` from `offset`.
std::string range_sha256(const std::filesystem::path& file, std::uint64_t offset,
                         std::uint64_t length);

}  // namespace pallion::publish
