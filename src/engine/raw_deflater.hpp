#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Raw deflate (no zlib or gzip wrapper) with the one parameter set that the
// publisher and the launcher share: zlib at level 6, window bits -15, memory
// level 8, default strategy. The launcher reuses a loose installed file for a
// deflated pack member only when its output is bit-identical to the
// publisher's, so both sides compress through this class.
//
// One instance compresses one stream, on one thread.
namespace pallion {

class RawDeflater {
 public:
  // Receives the compressed stream in pieces; a failure it raises stops the
  // compression and passes through.
  using Sink = std::function<void(std::string_view piece)>;

  // Throws std::runtime_error when zlib cannot start a compressor.
  explicit RawDeflater(Sink sink);
  ~RawDeflater();
  RawDeflater(const RawDeflater&) = delete;
  RawDeflater& operator=(const RawDeflater&) = delete;

  void feed(std::string_view bytes);
  // Hands on the rest of the stream, final block included.
  void finish();

 private:
  void run(std::string_view bytes, int flush);

  struct Stream;
  std::unique_ptr<Stream> stream_;
  Sink sink_;
  std::string buffer_;
};

}  // namespace pallion
