#include "net/store_usage.hpp"

#include <algorithm>

namespace pallion::net {

bool vouches_for_servers(std::span<const std::string_view> identifiers, bool reported_not_found) {
  // No identifiers with CRYPT_E_NOT_FOUND: no usage is set on the
  // certificate or in the store, so it is valid for every use. No
  // identifiers without it: the list is set and empty (every purpose
  // disabled), so it is valid for none.
  if (identifiers.empty()) return reported_not_found;
  return std::find(identifiers.begin(), identifiers.end(), SERVER_AUTHENTICATION) !=
         identifiers.end();
}

}  // namespace pallion::net
