#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The outer layer of a signed document, read before anything in it is
// trusted. The text is checked as strict JSON in place and only its two
// text members are copied out: no tree and no token is built, so a body
// that is hostile inside (deep nesting, a huge string, countless members)
// costs at most its own size again before its signature is tried.
//
// Nothing here holds state; any thread may call it.
namespace pallion {

// The Base64 text of the envelope's "payload" and "signature".
struct EnvelopeText {
  std::string payload;
  std::string signature;
};

// Reads envelope JSON text (UTF-8, UTF-16 or UTF-32, as JSON allows): an
// object whose "payload" and "signature" are text; other members are
// skipped, nested at most JSON_DEPTH_LIMIT deep. Throws JsonTextError for
// text that is not JSON, and UpdateError "Não foi possível validar a
// assinatura da atualização." for JSON of any other shape.
EnvelopeText read_envelope(std::string_view bytes);

// Where a text stands in the bytes it was read from.
struct TextPlace {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// read_envelope with the same checks and failures, for a caller that can
// decode the payload where it stands instead of a copy of it (megabytes for
// a large manifest): when the payload's text is the very text between its
// quotes in `bytes` (no escapes, and `bytes` needed no conversion to UTF-8),
// `text.payload` stays empty and `payload_place` says where it is.
struct EnvelopeInPlace {
  EnvelopeText text;
  std::optional<TextPlace> payload_place;
};
EnvelopeInPlace read_envelope_in_place(std::string_view bytes);

}  // namespace pallion
