#pragma once

#include <optional>
#include <string>
#include <string_view>

// The build-time test of a release key, shared by the configure-time guard
// and the tests. A release key must be a point that both signature backends
// read the same way, and not one for which a signature proves nothing.
// Stateless; any thread may call it.
namespace pallion::ed25519 {

// Nothing when `hex` (64 hex digits, either case) is an acceptable release
// key; otherwise the reason, as a sentence for the person who configures
// the build. Refused: a text that is not 64 hex digits, a y of p or more or
// x = 0 with the sign bit set (encodings OpenSSL reads differently from
// their canonical form), a y that belongs to no point, and a point of small
// order (with such a key, OpenSSL accepts forged signatures, for the
// identity key on any message).
std::optional<std::string> release_key_problem(std::string_view hex);

}  // namespace pallion::ed25519
