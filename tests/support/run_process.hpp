#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Runs an external program for a test (zip, unzip, python3, ...) from an
// argument vector, never through a shell, and captures what it printed.
// Any thread may call it; each call owns its child process and pipes.
namespace pallion {

struct ProcessResult {
  // The exit status, or 128 plus the signal number when a signal ended it.
  int exit_code = -1;
  std::string out;
  std::string err;
  // The child's own peak resident set in KiB, when it was asked for; else 0.
  long peak_rss_kib = 0;
};

struct ProcessOptions {
  // The child's working folder; empty keeps the caller's.
  std::filesystem::path working_folder = {};
  // Extra "NAME=value" entries added to the inherited environment.
  std::vector<std::string> environment = {};
  // Bytes written to the child's standard input, which is then closed.
  std::string input = {};
  // A guard for a test whose child might never end: past this time the
  // child is killed (SIGKILL, so exit_code 137). No measure of speed; pick
  // a bound that only a hang can reach.
  std::optional<std::chrono::seconds> kill_after = std::nullopt;
  // Measure the child's peak resident set. A child started straight from a
  // test inherits the test's own peak at its exec (the kernel counts the
  // memory it leaves behind), so the program runs under GNU time, a small
  // process whose children start from its own small memory.
  bool measure_peak_rss = false;
};

// The program is looked up on PATH when it has no "/". A program that cannot
// be started fails with std::system_error.
ProcessResult run_process(const std::vector<std::string>& arguments,
                          const ProcessOptions& options = {});

// Whether a program of that name is on PATH, for tests that need a tool.
bool program_available(const std::string& name);

}  // namespace pallion
