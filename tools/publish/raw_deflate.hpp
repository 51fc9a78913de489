#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Raw deflate (no zlib or gzip wrapper) with the parameters the launcher
// reproduces bit for bit when it recompresses a loose file: level 6, window
// bits -15, memory level 8, default strategy.
namespace pallion::publish {

struct DeflateResult {
  std::uint64_t input_size = 0;
  std::uint64_t output_size = 0;
  std::string input_sha256;
  std::string output_sha256;
};

// Streams `in` through the deflater into `out` (created or truncated).
DeflateResult raw_deflate_file(const std::filesystem::path& in, const std::filesystem::path& out);

}  // namespace pallion::publish
