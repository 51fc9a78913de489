#pragma once

#include <string_view>

namespace pallion::platform {

// Names the calling thread as debuggers and system monitors show it (at
// most 15 bytes are kept on Linux). Never fails: a thread without its name
// works the same.
void name_this_thread(std::string_view name);

}  // namespace pallion::platform
