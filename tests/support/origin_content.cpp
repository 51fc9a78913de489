/*
 * Supplies body bytes from a file on disk or from a string held in memory, behind one interface
 * that is read by offset and length. Reads keep no position, so a caller can start anywhere and
 * repeat a piece. The gzip function pulls any such source through zlib piece by piece, but
 * collects the compressed result in memory.
 */
#include "support/origin_content.hpp"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace pallion::testbench {
namespace {

class FileContent : public Content {
 public:
  explicit FileContent(std::filesystem::path path)
      : path_(std::move(path)), size_(std::filesystem::file_size(path_)) {}

  std::uint64_t size() const override { return size_; }

  std::string read(std::uint64_t offset, std::size_t length) const override {
    if (offset >= size_) return {};
    // With 10 bytes in the file, a read of 5 from offset 8 is cut to 2.
    length = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
    std::ifstream in(path_, std::ios::binary);
    std::string bytes(length, '\0');
    in.seekg(static_cast<std::streamoff>(offset));
    in.read(bytes.data(), static_cast<std::streamsize>(length));
    // The length was cut to the recorded size, so a short read means the file shrank or failed,
    // and it is reported instead of returning padded zeros.
    if (!in) throw std::runtime_error("test origin: cannot read " + path_.string());
    return bytes;
  }

 private:
  // Must stay declared before size_, whose initialiser reads it.
  std::filesystem::path path_;
  std::uint64_t size_;
};

class TextContent : public Content {
 public:
  explicit TextContent(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::string read(std::uint64_t offset, std::size_t length) const override {
    // Without this test, substr would throw for an offset past the end.
    if (offset >= bytes_.size()) return {};
    return bytes_.substr(static_cast<std::size_t>(offset), length);
  }

 private:
  std::string bytes_;
};

}  // namespace

std::shared_ptr<const Content> file_content(const std::filesystem::path& path) {
  return std::make_shared<FileContent>(path);
}

std::shared_ptr<const Content> text_content(std::string bytes) {
  return std::make_shared<TextContent>(std::move(bytes));
}

std::string gzip_bytes(const Content& content) {
  z_stream stream{};
  // Window bits 15 + 16 ask zlib for the gzip wrapper.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw std::runtime_error("test origin: deflateInit2 failed");
  std::string out;
  std::uint64_t offset = 0;
  char buffer[65536];
  int flush = Z_NO_FLUSH;
  do {
    std::string piece = content.read(offset, 1 << 20);
    offset += piece.size();
    // Z_FINISH goes with the piece that reaches the end. Empty content finishes on the first round
    // and still yields a valid gzip member.
    flush = offset >= content.size() ? Z_FINISH : Z_NO_FLUSH;
    stream.next_in = reinterpret_cast<Bytef*>(piece.data());
    stream.avail_in = static_cast<uInt>(piece.size());
    // A completely filled buffer may mean zlib holds more output, so the same piece is continued
    // until some room is left over. The piece must stay alive until then, because zlib reads from
    // it directly.
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer);
      stream.avail_out = sizeof buffer;
      deflate(&stream, flush);
      out.append(buffer, sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&stream);
  return out;
}

}  // namespace pallion::testbench
