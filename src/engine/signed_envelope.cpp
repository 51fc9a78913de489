#include "engine/signed_envelope.hpp"

#include <zlib.h>

#include <algorithm>
#include <new>
#include <stdexcept>
#include <string_view>

#include "engine/envelope_reader.hpp"
#include "engine/update_error.hpp"
#include "support/base64.hpp"
#include "support/json_text.hpp"

namespace pallion {
namespace {

constexpr const char* TOO_LARGE = "Manifesto de atualização muito grande.";

// A gzip stream that is not one: it ends up as the signature message, as
// every other document that cannot be proved.
class CorruptGzip : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Decodes the first gzip member of `compressed` into at most `bound` bytes.
// A stream that does not end within the input, or that has more output
// than `bound`, is too large: a cut stream is what an oversized response
// read only up to the limit looks like. Bytes after the member are ignored.
std::string gunzip_at_most(const std::string& compressed, std::size_t bound) {
  constexpr std::size_t PIECE = 65536;
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  // The whole bound at once: pages are only touched as output arrives, and
  // the string never doubles past the bound on its way there.
  std::string out;
  out.reserve(bound);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = static_cast<uInt>(compressed.size());
  int result = Z_OK;
  while (result == Z_OK && out.size() < bound) {
    std::size_t had = out.size();
    out.resize(had + std::min(PIECE, bound - had));
    stream.next_out = reinterpret_cast<Bytef*>(out.data() + had);
    stream.avail_out = static_cast<uInt>(out.size() - had);
    result = inflate(&stream, Z_NO_FLUSH);
    out.resize(out.size() - stream.avail_out);
  }
  inflateEnd(&stream);
  if (result == Z_STREAM_END) return out;
  if (result == Z_DATA_ERROR || result == Z_NEED_DICT) throw CorruptGzip("corrupt gzip stream");
  if (result == Z_MEM_ERROR) throw std::bad_alloc();
  // Z_OK with the bound reached, or Z_BUF_ERROR: the input ended first.
  throw UpdateError(TOO_LARGE);
}

// The payload is decoded over its own Base64 text in the body, which is
// then the payload: no second copy of a document of megabytes is made and
// touched page by page. Only a payload written with JSON escapes is copied
// out to be decoded; the body is let go before its decoding is made, so
// that at most two forms, each within the limit, are held at once.
std::string open_envelope(std::string body, const SignatureVerifier& key) {
  EnvelopeInPlace envelope = read_envelope_in_place(body);
  std::string payload;
  if (const auto place = envelope.payload_place) {
    payload = std::move(body);
    payload.resize(base64_decode_into(std::string_view(payload).substr(place->offset, place->size),
                                      payload.data()));
  } else {
    std::string().swap(body);
    payload = base64_decode(envelope.text.payload);
    std::string().swap(envelope.text.payload);
  }
  key.verify(base64_decode(envelope.text.signature), payload);
  return payload;
}

}  // namespace

std::string read_signed_payload(std::string body, bool gzip, std::int64_t limit,
                                const SignatureVerifier& key) {
  const auto bound = static_cast<std::size_t>(limit) + 1;
  if (gzip) body = gunzip_at_most(body, bound);
  if (body.size() > static_cast<std::size_t>(limit)) throw UpdateError(TOO_LARGE);
  return open_envelope(std::move(body), key);
}

Json read_signed_body(std::string body, bool gzip, std::int64_t limit,
                      const SignatureVerifier& key) {
  return parse_json_text(read_signed_payload(std::move(body), gzip, limit, key));
}

}  // namespace pallion
