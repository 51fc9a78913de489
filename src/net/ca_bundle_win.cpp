#include "net/ca_bundle.hpp"
#include "platform/program_location.hpp"

namespace pallion::net {

// Windows has no PEM bundle of its own: a packaged run and a development run
// alike look in _launcher beside the executable. A development run without
// one fails the certificate retry with the bundle's name in the message.
std::filesystem::path ca_bundle_path() {
  return platform::executable_path().parent_path() / "_launcher" / "cacert.pem";
}

}  // namespace pallion::net
