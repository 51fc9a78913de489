#include "support/thread_shortage.hpp"

#include <pthread.h>

#include <cstddef>
#include <stdexcept>

namespace pallion::testbench {
namespace {

std::size_t default_stack_size() {
  pthread_attr_t attributes;
  std::size_t size = 0;
  if (pthread_getattr_default_np(&attributes) != 0) throw std::runtime_error("no thread defaults");
  pthread_attr_getstacksize(&attributes, &size);
  pthread_attr_destroy(&attributes);
  return size;
}

void set_default_stack_size(std::size_t size) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, size);
  const int failed = pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
  if (failed != 0) throw std::runtime_error("cannot set the threads' default stack size");
}

std::size_t saved = 0;

}  // namespace

// A quarter of the 64-bit range: more than any address space maps.
ThreadShortage::ThreadShortage() {
  saved = default_stack_size();
  set_default_stack_size(std::size_t{1} << 62);
}

ThreadShortage::~ThreadShortage() {
  set_default_stack_size(saved);
}

bool ThreadShortage::possible() {
  return true;
}

}  // namespace pallion::testbench
