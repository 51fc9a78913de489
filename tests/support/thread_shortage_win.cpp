#include "support/thread_shortage.hpp"

namespace pallion::testbench {

// Windows takes a thread's stack size from each call or the program's
// header, never from a default a running program could raise.
ThreadShortage::ThreadShortage() = default;
ThreadShortage::~ThreadShortage() = default;

bool ThreadShortage::possible() {
  return false;
}

}  // namespace pallion::testbench
