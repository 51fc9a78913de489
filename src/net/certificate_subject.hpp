#pragma once

#include <optional>
#include <string_view>

// The subject name of an X.509 certificate in DER, found by stepping over
// the fields before it rather than decoding the certificate: decoding reads
// the public key too, which is what makes a whole trust store slow to read.
// Pure; any thread may call it.
namespace pallion::net {

// The whole encoded subject Name (its tag and length included) within
// `der`, which must begin with a certificate; empty when the bytes before
// the subject are not well-formed DER of the certificate's shape. What
// follows the subject is not looked at.
std::optional<std::string_view> certificate_subject(std::string_view der);

}  // namespace pallion::net
