/*
 * Makes both contexts only to see whether either throws; the results are dropped and any exception
 * becomes false.
 */
#include "launcher/tls_self_test.hpp"

#include "net/ca_bundle.hpp"
#include "net/tls_context.hpp"

namespace pallion::launcher {

bool tls_self_test() {
  try {
    net::client_context();
    net::bundled_context(net::ca_bundle_path());
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace pallion::launcher
