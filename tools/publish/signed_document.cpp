#include "publish/signed_document.hpp"

#include <zlib.h>

#include <limits>

#include "publish/publish_error.hpp"
#include "support/durable_file.hpp"

namespace pallion::publish {

namespace fs = std::filesystem;

namespace {

// Window bits 15 + 16: a gzip wrapper with zlib's empty header (no name,
// time zero), so the same document always makes the same copy.
constexpr int GZIP_WINDOW = 15 + 16;

}  // namespace

std::string gzip_bytes(std::string_view bytes) {
  if (bytes.size() > std::numeric_limits<uInt>::max())
    throw PublishError("a signed document is too large to compress");
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, GZIP_WINDOW, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK)
    throw PublishError("cannot start the gzip compressor");
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) throw PublishError("cannot gzip a signed document");
  return out;
}

fs::path gzip_copy_of(const fs::path& document) {
  fs::path copy = document;
  copy += ".gz";
  return copy;
}

// The document first: the copy derives from it, and until the copy is
// replaced, hosts serve the older copy, a whole older document.
void write_signed_document(const fs::path& target, std::string_view envelope) {
  fs::create_directories(target.parent_path());
  atomic_write(target, envelope);
  atomic_write(gzip_copy_of(target), gzip_bytes(envelope));
}

void keep_gzip_copy_in_step(const fs::path& target, std::string_view envelope) {
  const fs::path copy = gzip_copy_of(target);
  if (fs::exists(fs::symlink_status(copy))) atomic_write(copy, gzip_bytes(envelope));
}

}  // namespace pallion::publish
