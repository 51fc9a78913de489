#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Starting other programs: the game client (waited for), a staged launcher
// (detached, never waited for), and test servers. Arguments travel as a
// vector straight to the program; no shell ever reads them.
namespace pallion::platform {

struct ProcessSpec {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program name
  std::optional<std::filesystem::path> working_folder;
  // No console window on Windows (the game); nothing elsewhere.
  bool no_window = false;
  // Its own process group, detached from this one (a staged launcher that
  // must outlive this process). A detached program inherits no handles: its
  // standard streams lead nowhere unless output_file is given.
  bool detached = false;
  // Where standard output and error go; inherited when absent.
  std::optional<std::filesystem::path> output_file;
};

// A started program. Owned by one thread; it may be moved, not copied.
// Dropping it neither waits for the program nor stops it (on Windows it
// closes the process handle it holds).
class ChildProcess {
 public:
  // Fails with std::system_error when the program cannot be started (missing,
  // not executable).
  static ChildProcess start(const ProcessSpec& spec);
  ChildProcess(ChildProcess&& other) noexcept
      : pid_(other.pid_), handle_(std::exchange(other.handle_, 0)), exit_code_(other.exit_code_) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    std::swap(pid_, other.pid_);
    std::swap(handle_, other.handle_);
    std::swap(exit_code_, other.exit_code_);
    return *this;
  }
  ~ChildProcess();

  long pid() const { return pid_; }
  // Waits for the end; gives the exit code, or 128 + the signal's number for
  // a program ended by a signal.
  int wait();
  // Gives the exit code when the program has ended, nothing while it runs.
  std::optional<int> poll();
  // Asks the program to end (SIGTERM here), or ends it at once when `hard`.
  // Windows has no request that a program without a console must answer:
  // there both end it at once.
  void stop(bool hard = false);

 private:
  ChildProcess(long pid, std::intptr_t handle) : pid_(pid), handle_(handle) {}
  long pid_;
  // The process handle on Windows, which keeps the exit code readable and
  // the id from being reused; unused elsewhere.
  std::intptr_t handle_;
  std::optional<int> exit_code_;
};

// Makes a file that an update wrote startable as a program. Windows starts
// any .exe; elsewhere the update's files carry no execute permission, so the
// game's executable gets it just before it starts.
void make_startable(const std::filesystem::path& program);

// Whether a process with this id exists (the null-signal probe).
bool process_exists(long pid);

// Returns once the process `pid` has ended or `seconds` have passed; at once
// for pid 0 or a process that cannot be looked at. Whether it ended is not
// reported: the caller goes ahead either way.
void wait_for_exit(long pid, double seconds = 60);

long current_process_id();

}  // namespace pallion::platform
