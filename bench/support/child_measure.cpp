#include "child_measure.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace pallion::bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Starts a program with its standard output and error going to `output`.
pid_t spawn(const std::vector<std::string>& arguments, const fs::path& output) {
  std::vector<char*> argv;
  // These pointers lead into the strings of `arguments`, which must stay unchanged until the spawn
  // below has returned.
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Descriptor 2 copies 1 after the file is opened, so both share one offset and neither stream
  // overwrites the other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  // Failure comes back as the return value; the name is looked up on PATH, so a bare "cp" works.
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + arguments[0]);
  return pid;
}

// PALLION_BENCH_PROFILER names a program that runs each measured child
// (heaptrack, "perf record -g", valgrind), so that a figure can be taken
// apart where it was measured. Its words are split at spaces.
std::vector<std::string> with_profiler(const std::vector<std::string>& arguments) {
  const char* profiler = std::getenv("PALLION_BENCH_PROFILER");
  if (profiler == nullptr || *profiler == '\0') return arguments;
  std::vector<std::string> words;
  std::istringstream split(profiler);
  for (std::string word; split >> word;) words.push_back(word);
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

}  // namespace

// The helper process: runs the program and prints "seconds cpu-seconds
// peak-KiB status".
// A child's peak RSS includes the memory of the process it was started from
// (exec records the old address space's high-water mark), so the program
// is started from this small, freshly started helper rather than from the
// bench, which holds the published objects' bookkeeping.
int measure_child(const std::vector<std::string>& arguments, const fs::path& output) {
  const auto began = Clock::now();
  const pid_t pid = spawn(with_profiler(arguments), output);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) throw std::runtime_error("wait4 failed");
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  const auto cpu = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
  std::printf("%.6f %.6f %ld %d\n", seconds, cpu(usage.ru_utime) + cpu(usage.ru_stime),
              usage.ru_maxrss, code);
  return 0;
}

std::string self_path() {
  return fs::read_symlink("/proc/self/exe").string();
}

Measured measure(const std::vector<std::string>& arguments, const fs::path& output) {
  std::vector<std::string> helper = {self_path(), "--measure", output.string()};
  helper.insert(helper.end(), arguments.begin(), arguments.end());
  // The helper's own output needs a separate file, as `output` is truncated for the program:
  // "launcher.out" gives "launcher.out.measured".
  const fs::path result = output.string() + ".measured";
  const pid_t pid = spawn(helper, result);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("the measuring helper failed");
  }
  Measured measured;
  std::ifstream(result) >> measured.seconds >> measured.cpu_seconds >> measured.peak_kib >>
      measured.status;
  return measured;
}

std::uint64_t bytes_under(const fs::path& folder) {
  std::uint64_t total = 0;
  if (!fs::exists(folder)) return 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) total += entry.file_size();
  }
  return total;
}

void print_row(const char* tool, const Measured& m) {
  std::printf("  %-12s %8.3f s  cpu %7.3f s  peak RSS %7.1f MiB%s\n", tool, m.seconds,
              m.cpu_seconds, m.peak_kib / 1024.0,
              m.status == 0 ? "" : "  (FAILED, see its .out file)");
}

// Keeps the fastest of the repetitions; their peak RSS is the largest seen.
Measured best(const std::vector<Measured>& runs) {
  // `runs` must not be empty. Each field is then reduced on its own, so the result can mix several
  // runs, and the largest status keeps one failed run visible among good ones.
  Measured out = runs.front();
  for (const auto& m : runs) {
    out.seconds = std::min(out.seconds, m.seconds);
    out.cpu_seconds = std::min(out.cpu_seconds, m.cpu_seconds);
    out.peak_kib = std::max(out.peak_kib, m.peak_kib);
    out.status = std::max(out.status, m.status);
  }
  return out;
}

void read_int_options(const std::vector<std::string>& args,
                      const std::map<std::string, int*>& values) {
  for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
    auto found = values.find(args[i]);
    if (found == values.end()) throw std::invalid_argument("unknown option " + args[i]);
    *found->second = std::stoi(args[i + 1]);
  }
}

int bench_main(const char* name, int argc, char** argv,
               const std::function<int(const std::vector<std::string>&)>& body) {
  try {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Three is the least that names a program: the flag, the output path and the command.
    if (args.size() >= 3 && args[0] == "--measure")
      return measure_child({args.begin() + 2, args.end()}, args[1]);
    return body(args);
  } catch (const std::exception& failure) {
    std::cerr << name << ": " << failure.what() << '\n';
    return 2;
  }
}

}  // namespace pallion::bench
