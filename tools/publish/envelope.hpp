#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "publish/signing_key.hpp"

// The signed envelope every document of the update origin travels in:
// {"payload": Base64 of the document's exact bytes, "signature": Base64 of
// the 64-byte Ed25519 signature of those bytes}.
namespace pallion::publish {

std::string seal(std::string_view payload, const SigningKey& key);

// The length of seal's text for a payload of `payload_size` bytes, known
// without a key: a launcher reads a document only up to a limit, and the
// publisher refuses to sign one past it.
std::size_t sealed_size(std::size_t payload_size);

// For a document that launchers read only up to `limit` bytes: a larger
// envelope, which every player would refuse, is a PublishError that names
// the document `name`. Needs no key, so a document is measured before it
// is signed.
void check_sealed_size(std::size_t payload_size, std::size_t limit, const std::string& name);

// seal, after check_sealed_size.
std::string seal_within(std::string_view payload, const SigningKey& key, std::size_t limit,
                        const std::string& name);

struct Envelope {
  std::string payload;    // decoded bytes
  std::string signature;  // decoded bytes
};

// Reads an envelope's text as the launcher does (any JSON text encoding,
// strict Base64); a malformed one is a PublishError naming the fault.
Envelope open_envelope(std::string_view text);

}  // namespace pallion::publish
