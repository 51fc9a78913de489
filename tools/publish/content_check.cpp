/*
 * Streams a byte range of a file through one fixed-size buffer and hashes what comes out, so
 * memory use does not grow with the range. read_range does the file access and hands out the
 * pieces; decode_range can put an inflater between them and the hash, while range_sha256 hashes
 * them unchanged. File errors leave as exceptions, but a broken deflate stream is recorded in the
 * returned Decoded.
 */
#include "publish/content_check.hpp"

#include <cerrno>
#include <fstream>
#include <functional>
#include <system_error>
#include <vector>

#include "engine/unpack.hpp"
#include "support/digest.hpp"

namespace pallion::publish {
namespace {

constexpr std::size_t PIECE = 262144;

}  // namespace

void read_range(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t length,
                const std::function<void(const char*, std::size_t)>& take) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::system_error(errno, std::generic_category(), file.string());
  in.seekg(std::streamoff(offset));
  std::vector<char> piece(PIECE);
  while (length > 0) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(PIECE, length));
    in.read(piece.data(), std::streamsize(want));
    // A short read means the file ends inside the range. Pieces before it have already gone to
    // `take`, so a caller must drop its partial result when this throws.
    if (std::size_t(in.gcount()) != want)
      throw std::system_error(std::make_error_code(std::errc::io_error),
                              file.string() + " ends before the range does");
    take(piece.data(), want);
    length -= want;
  }
}

Decoded decode_range(const std::filesystem::path& file, std::uint64_t offset, std::uint64_t length,
                     int method, std::uint64_t size) {
  Decoded decoded;
  Sha256 hash;
  std::optional<RawInflater> inflater;
  if (method == 8) inflater.emplace();
  const auto keep = [&](const char* bytes, std::size_t count) {
    decoded.size += count;
    hash.update(bytes, count);
  };
  // The bound stops an inflating stream one byte past the size, as the
  // launcher's does, so a deflate bomb costs no more than its declared size.
  const auto bound = [&] { return size - std::min(decoded.size, size) + 1; };
  try {
    // With a size of 10 and 4 bytes already out, bound() gives 7, which lets the total reach 11
    // and no further.
    read_range(file, offset, length, [&](const char* bytes, std::size_t count) {
      // Once over the size, later pieces are still read but neither inflated nor hashed.
      if (decoded.size > size) return;
      if (!inflater) {
        keep(bytes, count);
      } else if (inflater->inflate({bytes, count}, bound(), keep)) {
        // Lifts the count to at least size + 1, so the caller sees an oversized result.
        decoded.size = std::max(decoded.size, size + 1);
      }
    });
  } catch (const DeflateStreamError& e) {
    decoded.malformed = e.what();
  }
  decoded.ended = !inflater || inflater->ended();
  decoded.sha256 = hash.hex();
  return decoded;
}

std::string range_sha256(const std::filesystem::path& file, std::uint64_t offset,
                         std::uint64_t length) {
  Sha256 hash;
  read_range(file, offset, length,
             [&](const char* bytes, std::size_t count) { hash.update(bytes, count); });
  return hash.hex();
}

}  // namespace pallion::publish
