#include "engine/unpack.hpp"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "engine/thread_buffers.hpp"
#include "engine/update_error.hpp"
#include "engine/verification_messages.hpp"
#include "platform/path_rename.hpp"
#include "support/c_file.hpp"
#include "support/digest.hpp"
#include "support/durable_file.hpp"

namespace pallion {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path) {
  throw std::system_error(errno ? errno : EIO, std::generic_category(), path.string());
}

// The content passed its declared size, or the bound kept input from being
// consumed.
class ContentTooLong : public std::runtime_error {
 public:
  ContentTooLong() : std::runtime_error("content longer than its declared size") {}
};

// A stdio file closed on every path; close() reports a failed final flush.
class File {
 public:
  File(const std::filesystem::path& path, const char* mode) : path_(path) {
    errno = 0;
    file_ = open_c_file(path, mode);
    if (file_ == nullptr) fail(path_);
  }
  ~File() {
    if (file_ != nullptr) std::fclose(file_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  std::size_t read(std::span<char> buffer) {
    std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file_);
    if (got < buffer.size() && std::ferror(file_)) fail(path_);
    return got;
  }
  void write(const char* bytes, std::size_t count) {
    errno = 0;
    if (std::fwrite(bytes, 1, count, file_) != count) fail(path_);
  }
  // The staged file is forced to storage with the others once the fetch
  // ends; started now, its writing overlaps the objects still arriving.
  void start_writeback() { pallion::start_writeback(file_, path_); }

  void close() {
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) fail(path_);
  }

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
};

// Where the content goes: counted against the row's size before a byte of
// it is kept, hashed and written to the temporary file.
class Content {
 public:
  Content(std::uint64_t size, File& out) : size_(size), out_(out) {}

  void take(const char* bytes, std::size_t count) {
    produced_ += count;
    if (produced_ > size_) throw ContentTooLong();
    hash_.update(bytes, count);
    out_.write(bytes, count);
  }

  std::uint64_t produced() const { return produced_; }
  // Room for one byte more than the size, so that an overlong content is
  // seen without inflating any further.
  std::uint64_t bound() const { return size_ - std::min(produced_, size_) + 1; }
  std::string hex() { return hash_.hex(); }

 private:
  std::uint64_t size_;
  File& out_;
  std::uint64_t produced_ = 0;
  Sha256 hash_;
};

void remove_both(const std::filesystem::path& raw, const std::filesystem::path& temporary) {
  std::error_code ignored;
  std::filesystem::remove(raw, ignored);
  std::filesystem::remove(temporary, ignored);
}

}  // namespace

struct RawInflater::Stream {
  z_stream z{};
  std::vector<char> out = std::vector<char>(UNPACK_PIECE);
};

RawInflater::RawInflater() : stream_(std::make_unique<Stream>()) {
  if (inflateInit2(&stream_->z, -15) != Z_OK) throw std::bad_alloc();
}

RawInflater::~RawInflater() {
  inflateEnd(&stream_->z);
}

bool RawInflater::inflate(std::span<const char> input, std::uint64_t bound, const Sink& sink) {
  if (ended_) return false;
  z_stream& z = stream_->z;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  z.avail_in = static_cast<uInt>(input.size());
  std::uint64_t given = 0;
  while (given < bound) {
    const auto room =
        static_cast<uInt>(std::min<std::uint64_t>(stream_->out.size(), bound - given));
    z.next_out = reinterpret_cast<Bytef*>(stream_->out.data());
    z.avail_out = room;
    const int result = ::inflate(&z, Z_NO_FLUSH);
    if (result == Z_MEM_ERROR) throw std::bad_alloc();
    if (result == Z_DATA_ERROR || result == Z_NEED_DICT || result == Z_STREAM_ERROR) {
      throw DeflateStreamError(std::string("invalid deflate stream: ") +
                               (z.msg != nullptr ? z.msg : "unknown error"));
    }
    const std::size_t count = room - z.avail_out;
    given += count;
    if (count > 0) sink(stream_->out.data(), count);
    if (result == Z_STREAM_END) {
      ended_ = true;
      return false;
    }
    // Z_BUF_ERROR is "no progress possible": everything given is consumed
    // and nothing more can come out until the next piece.
    if (result == Z_BUF_ERROR || (z.avail_in == 0 && z.avail_out > 0)) return false;
  }
  return z.avail_in > 0;
}

std::filesystem::path temporary_path(const std::filesystem::path& stage, const ReleaseRow& row) {
  return stage / (row.sha256 + ".tmp");
}

namespace {

struct Decoded {
  std::uint64_t produced = 0;
  std::string sha256;
  bool ended = true;  // a stored object has no end of stream to miss
};

// Streams raw through the decoder into the temporary file; both files are
// closed when it returns or fails.
Decoded decode(const Updater& updater, const ReleaseRow& row, const std::filesystem::path& raw,
               const std::filesystem::path& temporary) {
  std::optional<RawInflater> inflater;
  if (row.method == 8) inflater.emplace();
  File in(raw, "rb");
  File out(temporary, "wb");
  Content content(row.size, out);
  const RawInflater::Sink sink = [&content](const char* bytes, std::size_t count) {
    content.take(bytes, count);
  };
  const std::span<char> piece = room_in(thread_buffers(updater).unpack, UNPACK_PIECE);
  while (const std::size_t got = in.read(piece)) {
    updater.check_cancel();
    const std::span<const char> input(piece.data(), got);
    if (!inflater) {
      content.take(input.data(), input.size());
    } else if (inflater->inflate(input, content.bound(), sink)) {
      throw ContentTooLong();
    }
  }
  in.close();
  out.start_writeback();
  out.close();
  return {content.produced(), content.hex(), !inflater || inflater->ended()};
}

}  // namespace

void unpack(const Updater& updater, const ReleaseRow& row, const std::filesystem::path& raw,
            const std::filesystem::path& target, const std::filesystem::path& temporary) {
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  Decoded decoded;
  try {
    decoded = decode(updater, row, raw, temporary);
  } catch (const ContentTooLong&) {
    // As wrong as a bad digest: keeping the complete raw file would make
    // every later run fail the same way without fetching it again.
    remove_both(raw, temporary);
    throw UpdateError(RECEIVED_WRONG_SIZE);
  }
  if (decoded.produced != row.size || decoded.sha256 != row.sha256 || !decoded.ended) {
    remove_both(raw, temporary);
    throw UpdateError(RECEIVED_UNVERIFIED);
  }
  platform::rename_path(temporary, target);
}

void unpack_received(const Updater& updater, const ReleaseRow& row,
                     const std::filesystem::path& raw, const std::filesystem::path& target,
                     const std::filesystem::path& temporary) {
  try {
    unpack(updater, row, raw, target, temporary);
  } catch (const DeflateStreamError&) {
    remove_both(raw, temporary);
    throw UpdateError(RECEIVED_CORRUPT);
  }
}

}  // namespace pallion
