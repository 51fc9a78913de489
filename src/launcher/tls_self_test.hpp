#pragma once

namespace pallion::launcher {

// The packaging check: both TLS client contexts can be made (the system
// store, then the packaged CA bundle). Chooses and writes nothing.
bool tls_self_test();

}  // namespace pallion::launcher
