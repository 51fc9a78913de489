#include <windows.h>

#include <string>

#include "platform/thread_name.hpp"

namespace pallion::platform {

void name_current_thread(const char* name) {
  std::wstring wide(name, name + std::char_traits<char>::length(name));
  ::SetThreadDescription(::GetCurrentThread(), wide.c_str());
}

}  // namespace pallion::platform
