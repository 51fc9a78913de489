#include <windows.h>

#include <cstdlib>

#include "platform/win_text.hpp"
#include "support/environment.hpp"

namespace pallion::testbench {

// Both the C runtime's copy (getenv) and the system's (what SDL and a
// started program read) change.
void set_environment(const std::string& name, const std::string& value) {
  ::SetEnvironmentVariableW(platform::wide(name).c_str(), platform::wide(value).c_str());
  ::_wputenv_s(platform::wide(name).c_str(), platform::wide(value).c_str());
}

void unset_environment(const std::string& name) {
  ::SetEnvironmentVariableW(platform::wide(name).c_str(), nullptr);
  ::_wputenv_s(platform::wide(name).c_str(), L"");
}

}  // namespace pallion::testbench
