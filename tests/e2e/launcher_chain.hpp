#pragma once

#include <sys/types.h>

#include <vector>

// The processes of one self-updating launcher: the one a test starts, the
// staged copy it hands over to, and the launcher that copy restarts. Each
// starts the next and ends, so the test could never wait for them as its
// own children; while a chain exists the test process is their subreaper,
// and every launcher whose parent has ended becomes its child. The test then
// waits for each launcher's exit, never for a time, however busy the
// machine.
//
// One chain at a time per test process, owned by the test's thread.
namespace pallion::testbench {

class LauncherChain {
 public:
  LauncherChain();
  // Kills what is left of the chain and stops being its subreaper.
  ~LauncherChain();
  LauncherChain(const LauncherChain&) = delete;
  LauncherChain& operator=(const LauncherChain&) = delete;

  // The launchers below this process (any program named Pallion.exe),
  // running or ended and not yet reaped.
  std::vector<pid_t> launchers() const;
  // Whether one of them has not ended yet.
  bool running() const;
  // Whether one of them is a staged launcher in its swap finish mode.
  bool swapping() const;

  // Waits for the end of one launcher that is a child of this process, and
  // gives its exit code (128 + the signal's number when a signal ended it).
  static int wait_for(pid_t pid);
  // Waits until no launcher is left, each reaped at its end.
  void wait_all() const;
  // Kills every launcher at once, as often as it takes until none is left
  // (one may start another just before it dies).
  void kill_all() const;
};

}  // namespace pallion::testbench
