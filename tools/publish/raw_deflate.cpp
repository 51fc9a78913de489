#include "publish/raw_deflate.hpp"

#include <zlib.h>

#include <fstream>
#include <vector>

#include "publish/publish_error.hpp"
#include "support/digest.hpp"

namespace pallion::publish {

DeflateResult raw_deflate_file(const std::filesystem::path& in, const std::filesystem::path& out) {
  std::ifstream source(in, std::ios::binary);
  std::ofstream target(out, std::ios::binary | std::ios::trunc);
  if (!source) throw PublishError("cannot read " + in.string());
  if (!target) throw PublishError("cannot write " + out.string());
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw PublishError("zlib could not start a deflater");
  DeflateResult result;
  Sha256 in_hash, out_hash;
  std::vector<char> input(1 << 16), output(1 << 16);
  int flush = Z_NO_FLUSH;
  while (flush != Z_FINISH) {
    source.read(input.data(), static_cast<std::streamsize>(input.size()));
    auto got = static_cast<size_t>(source.gcount());
    if (source.bad()) break;
    flush = source.eof() ? Z_FINISH : Z_NO_FLUSH;
    in_hash.update(input.data(), got);
    result.input_size += got;
    z.next_in = reinterpret_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(got);
    do {
      z.next_out = reinterpret_cast<Bytef*>(output.data());
      z.avail_out = static_cast<uInt>(output.size());
      deflate(&z, flush);
      size_t made = output.size() - z.avail_out;
      out_hash.update(output.data(), made);
      target.write(output.data(), static_cast<std::streamsize>(made));
      result.output_size += made;
    } while (z.avail_out == 0);
  }
  deflateEnd(&z);
  if (source.bad()) throw PublishError("cannot read " + in.string());
  if (!target.flush()) throw PublishError("cannot write " + out.string());
  result.input_sha256 = in_hash.hex();
  result.output_sha256 = out_hash.hex();
  return result;
}

}  // namespace pallion::publish
