#pragma once

// A system out of threads for the moment, as a test can make it: while a
// ThreadShortage lives, every thread the process starts fails to start
// (std::thread throws std::system_error, EAGAIN), because new threads ask
// for more stack than any address space holds. Only where the system lets
// a program set that (glibc); elsewhere `possible()` is false and the
// shortage changes nothing.
namespace pallion::testbench {

class ThreadShortage {
 public:
  ThreadShortage();
  ~ThreadShortage();
  ThreadShortage(const ThreadShortage&) = delete;
  ThreadShortage& operator=(const ThreadShortage&) = delete;

  static bool possible();
};

}  // namespace pallion::testbench
