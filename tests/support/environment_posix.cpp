/*
 * Changes the process environment through setenv and unsetenv; a value already set is overwritten.
 */
#include <cstdlib>

#include "support/environment.hpp"

namespace pallion::testbench {

void set_environment(const std::string& name, const std::string& value) {
  ::setenv(name.c_str(), value.c_str(), 1);
}

void unset_environment(const std::string& name) {
  ::unsetenv(name.c_str());
}

}  // namespace pallion::testbench
