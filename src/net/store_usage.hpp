#pragma once

#include <span>
#include <string_view>

// Whether a certificate of a Windows system store may vouch for servers,
// judged from what the store reports of its enhanced key usage. Apart from
// the reading of the store so that the rule holds the same on every system
// it is built for. Pure; any thread may call it.
namespace pallion::net {

// The usage identifier of server authentication.
inline constexpr std::string_view SERVER_AUTHENTICATION = "1.3.6.1.5.5.7.3.1";

// `identifiers` are the usages the store lists for the certificate. The
// store gives an empty list in two cases and tells them apart by its last
// error: `reported_not_found` is whether that error was CRYPT_E_NOT_FOUND,
// which it reports when no usage is set at all (valid for every use); an
// empty list without it is one set empty (valid for none).
bool vouches_for_servers(std::span<const std::string_view> identifiers, bool reported_not_found);

}  // namespace pallion::net
