#include <system_error>

#include "net/ca_bundle.hpp"

namespace pallion::net {

namespace {

// The system's own bundle on Debian and its derivatives.
constexpr const char* SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt";

}  // namespace

std::filesystem::path ca_bundle_path() {
  std::error_code ec;
  // Linux names the running executable here; elsewhere the read fails and
  // the run counts as a development run.
  auto executable = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    auto runtime = executable.parent_path() / "_launcher";
    if (std::filesystem::is_directory(runtime, ec)) return runtime / "cacert.pem";
  }
  return SYSTEM_BUNDLE;
}

}  // namespace pallion::net
