/*
 * Gives Windows the same class without a server: nginx_available() answers false and the
 * constructor throws, so the other members exist only to satisfy the linker.
 */
#include <stdexcept>

#include "support/nginx_origin.hpp"

namespace pallion::testbench {

// Empty but complete, as destroying the unique_ptr to it requires.
struct NginxOrigin::Process {};

bool nginx_available() {
  return false;
}

NginxOrigin::NginxOrigin(Options) {
  throw std::logic_error("nginx cannot run inside a Windows test program; check nginx_available()");
}

NginxOrigin::~NginxOrigin() = default;
std::string NginxOrigin::host() const {
  return {};
}
std::string NginxOrigin::url(const std::string&) const {
  return {};
}
std::vector<ServedRequest> NginxOrigin::served() const {
  return {};
}
std::uint64_t NginxOrigin::bytes_served() const {
  return 0;
}
void NginxOrigin::clear_log() const {}

}  // namespace pallion::testbench
