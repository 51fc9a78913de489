#pragma once

#include <filesystem>

namespace pallion::net {

// Where the CA bundle for the certificate retry lies. In a packaged run it
// is `_launcher/cacert.pem` beside the executable, copied there when the
// package is built. In a development run (no `_launcher` folder beside the
// executable) it is the system's own PEM bundle of the ca-certificates set,
// /etc/ssl/certs/ca-certificates.crt on Debian. Tests pass a bundle of their
// own through the Updater's options instead.
std::filesystem::path ca_bundle_path();

}  // namespace pallion::net
