#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <iostream>
#include <system_error>

#include "engine/transaction_journal.hpp"

// An apply or a recovery ended where a killed process ends it: the work runs
// in a forked child that exits at a chosen step, and the parent, like the
// next update run, finds what it left. POSIX only; the test files that use
// it are built on POSIX systems alone.
namespace pallion::fixture {

constexpr int STOPPED = 42;  // the child's exit code when it stops at its step

// Runs `body` in a child process and gives its wait status. A failure of
// the body is told on the child's standard error.
inline int in_child(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
  if (pid == 0) {
    try {
      body();
      ::_exit(0);
    } catch (const std::exception& failure) {
      std::cerr << "the child's work failed: " << failure.what() << std::endl;
    } catch (...) {
    }
    ::_exit(2);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

inline bool stopped(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == STOPPED;
}

inline bool finished(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A hook that ends the process at its `step`-th call.
inline StepHook stop_at(int step) {
  return [step, calls = 0]() mutable {
    if (++calls == step) ::_exit(STOPPED);
  };
}

}  // namespace pallion::fixture
