#pragma once

#include <string>
#include <string_view>

#include "publish/signing_key.hpp"

// The signed envelope every document of the update origin travels in:
// {"payload": Base64 of the document's exact bytes, "signature": Base64 of
// the 64-byte Ed25519 signature of those bytes}.
namespace pallion::publish {

std::string seal(std::string_view payload, const SigningKey& key);

struct Envelope {
  std::string payload;    // decoded bytes
  std::string signature;  // decoded bytes
};

// Reads an envelope's text as the launcher does (any JSON text encoding,
// strict Base64); a malformed one is a PublishError naming the fault.
Envelope open_envelope(std::string_view text);

}  // namespace pallion::publish
