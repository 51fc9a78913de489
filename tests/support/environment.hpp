#pragma once

#include <string>

// This process's environment variables, set and cleared the same way on
// every platform: the C runtime of Windows has no setenv.
namespace pallion::testbench {

void set_environment(const std::string& name, const std::string& value);
void unset_environment(const std::string& name);

}  // namespace pallion::testbench
