#pragma once

struct ssl_ctx_st;

namespace pallion::net {

// Makes `context` trust the operating system's certificate store. Returns
// false when the store cannot be set up. Outside Windows this is OpenSSL's
// default verify locations; on Windows the "CA" and "ROOT" system stores
// (certificates for server authentication only), and nothing else.
bool load_system_trust(ssl_ctx_st* context);

}  // namespace pallion::net
