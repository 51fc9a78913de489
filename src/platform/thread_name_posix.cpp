#include <pthread.h>

#include <string>

#include "platform/thread_name.hpp"

namespace pallion::platform {

void name_this_thread(std::string_view name) {
  // Linux refuses names longer than 15 bytes outright, so cut rather than lose it.
  const std::string cut(name.substr(0, 15));
  pthread_setname_np(pthread_self(), cut.c_str());
}

}  // namespace pallion::platform
