#include "engine/proxy_failure.hpp"

namespace pallion {

const char* proxy_refused_message(const net::ProxyRefused& refusal) {
  // Some proxies answer wrong credentials with 401 rather than 407.
  const bool credentials = refusal.status() == 407 || refusal.status() == 401;
  return credentials ? PROXY_CREDENTIALS : PROXY_REFUSED;
}

}  // namespace pallion
