/*
 * Compresses one file in 64 KiB pieces, hashing and counting both sides on the way, so that
 * neither the input nor the output is held in memory whole. The deflater hands compressed pieces
 * to a callback that updates the output hash, the file and the size together.
 */
#include "publish/raw_deflate.hpp"

#include <fstream>
#include <vector>

#include "engine/raw_deflater.hpp"
#include "publish/publish_error.hpp"
#include "support/digest.hpp"

namespace pallion::publish {

DeflateResult raw_deflate_file(const std::filesystem::path& in, const std::filesystem::path& out) {
  std::ifstream source(in, std::ios::binary);
  std::ofstream target(out, std::ios::binary | std::ios::trunc);
  if (!source) throw PublishError("cannot read " + in.string());
  if (!target) throw PublishError("cannot write " + out.string());
  DeflateResult result;
  Sha256 in_hash, out_hash;
  RawDeflater deflater([&](std::string_view piece) {
    out_hash.update(piece);
    target.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    result.output_size += piece.size();
  });
  std::vector<char> input(1 << 16);
  while (source) {
    // The last read usually comes up short and sets the fail bit, so the count decides what is
    // used, not the stream's state. A file of 65,546 bytes gives 65,536 and then 10; one of
    // exactly 65,536 gives a second read of 0.
    source.read(input.data(), static_cast<std::streamsize>(input.size()));
    const auto got = static_cast<size_t>(source.gcount());
    in_hash.update(input.data(), got);
    result.input_size += got;
    deflater.feed(std::string_view(input.data(), got));
  }
  // Reaching the end also ends the loop; only the bad bit marks a real read error.
  if (source.bad()) throw PublishError("cannot read " + in.string());
  deflater.finish();
  // The callback doesn't check its writes. A failed write leaves the stream in a failed state, so
  // this one test after the last piece covers them all.
  if (!target.flush()) throw PublishError("cannot write " + out.string());
  result.input_sha256 = in_hash.hex();
  result.output_sha256 = out_hash.hex();
  return result;
}

}  // namespace pallion::publish
