#include <windows.h>

#include <string>

#include "platform/thread_name.hpp"

namespace pallion::platform {

void name_this_thread(std::string_view name) {
  const std::wstring wide(name.begin(), name.end());  // the names are ASCII
  SetThreadDescription(GetCurrentThread(), wide.c_str());
}

}  // namespace pallion::platform
