#include <pthread.h>

#include <algorithm>
#include <string>

#include "platform/thread_name.hpp"

namespace pallion::platform {

void name_current_thread(const char* name) {
  std::string shortened(name);
  shortened.resize(std::min<std::size_t>(shortened.size(), 15));
  ::pthread_setname_np(::pthread_self(), shortened.c_str());
}

}  // namespace pallion::platform
