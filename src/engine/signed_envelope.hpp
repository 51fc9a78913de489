#pragma once

#include <cstdint>
#include <string>

#include "engine/signature_verifier.hpp"
#include "support/json_text.hpp"

// What a signed document is once its bytes have arrived: an optional gzip
// layer, a size bound, the envelope, its signature and its payload. Kept
// apart from the network so that every byte a server can choose goes
// through one function that the fuzzers reach too.
namespace pallion {

// The payload of a signed document whose body (at most limit + 1 bytes as
// read, gzip-encoded when `gzip`) was received. Throws UpdateError "Manifesto
// de atualização muito grande." for a body or decoded body over `limit`, and
// the signature failure (UpdateError or another std::exception, which the
// caller maps to its message) for anything that does not prove itself.
Json read_signed_body(std::string body, bool gzip, std::int64_t limit,
                      const SignatureVerifier& key);

// The same, giving the payload's bytes once its signature is proved, before
// any JSON reading of them.
std::string read_signed_payload(std::string body, bool gzip, std::int64_t limit,
                                const SignatureVerifier& key);

}  // namespace pallion
