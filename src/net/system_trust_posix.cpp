/*
 * Turns OpenSSL's result into a bool: only 1 counts as success.
 */
#include <openssl/ssl.h>

#include "net/system_trust.hpp"

namespace pallion::net {

bool load_system_trust(ssl_ctx_st* context) {
  return SSL_CTX_set_default_verify_paths(context) == 1;
}

}  // namespace pallion::net
