/*
 * Compresses a byte stream with zlib and hands the output to a sink in pieces of at most 256 KiB.
 * Input goes in through any number of feed calls, then one finish closes the stream.
 */
#include "engine/raw_deflater.hpp"

#include <zlib.h>

#include <stdexcept>

namespace pallion {

namespace {

constexpr int LEVEL = 6;
constexpr int WINDOW_BITS = -15;  // negative: raw deflate, no wrapper
constexpr int MEMORY_LEVEL = 8;
constexpr std::size_t OUTPUT_PIECE = 262144;

}  // namespace

// zlib's internal state points back at its z_stream, so the struct keeps one heap address for
// life.
struct RawDeflater::Stream {
  z_stream z{};
};

RawDeflater::RawDeflater(Sink sink)
    : stream_(std::make_unique<Stream>()), sink_(std::move(sink)), buffer_(OUTPUT_PIECE, '\0') {
  if (deflateInit2(&stream_->z, LEVEL, Z_DEFLATED, WINDOW_BITS, MEMORY_LEVEL, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("zlib could not start a deflater");
}

RawDeflater::~RawDeflater() {
  deflateEnd(&stream_->z);
}

void RawDeflater::feed(std::string_view bytes) {
  run(bytes, Z_NO_FLUSH);
}

void RawDeflater::finish() {
  run({}, Z_FINISH);
}

void RawDeflater::run(std::string_view bytes, int flush) {
  z_stream& z = stream_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(buffer_.data());
    z.avail_out = static_cast<uInt>(buffer_.size());
    const int status = deflate(&z, flush);
    if (status == Z_STREAM_ERROR) throw std::runtime_error("zlib failed while deflating");
    const std::size_t made = buffer_.size() - z.avail_out;
    if (made > 0) sink_(std::string_view(buffer_.data(), made));
    // Without a flush, room left in the buffer means that zlib has taken all the input. Output
    // that fills it exactly costs one more round, whose Z_BUF_ERROR is harmless.
    if (flush == Z_FINISH ? status == Z_STREAM_END : z.avail_out != 0) break;
  }
}

}  // namespace pallion
