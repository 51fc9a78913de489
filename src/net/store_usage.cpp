#include "net/store_usage.hpp"

#include <algorithm>

namespace pallion::net {

bool vouches_for_servers(std::span<const std::string_view> identifiers, bool reported_not_found) {
  // No identifiers and no error: valid for every use. No identifiers with
  // CRYPT_E_NOT_FOUND: valid for none.
  if (identifiers.empty()) return !reported_not_found;
  return std::find(identifiers.begin(), identifiers.end(), SERVER_AUTHENTICATION) !=
         identifiers.end();
}

}  // namespace pallion::net
