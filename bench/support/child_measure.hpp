#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Wall time and peak RSS of a program run as a child, the same way for
// Pallion and for the tools it is compared with. Every benchmark program
// answers `--measure OUTPUT PROGRAM ARGS...` through measure_child, so that a
// child's RSS is not inflated by the benchmark's own memory.
namespace pallion::bench {

struct Measured {
  double seconds = 0;
  // User and system time of the program and the children it waited for:
  // the figure that a busy machine disturbs least.
  double cpu_seconds = 0;
  long peak_kib = 0;
  int status = 0;
};

// Runs `arguments` from a small helper process (this program again, with
// --measure); the child's output goes to `output`.
Measured measure(const std::vector<std::string>& arguments, const std::filesystem::path& output);

// The helper's side: runs the program and prints "seconds cpu-seconds
// peak-KiB status".
int measure_child(const std::vector<std::string>& arguments, const std::filesystem::path& output);

// The running benchmark program's own path.
std::string self_path();

// Keeps the fastest of the repetitions; their peak RSS is the largest seen.
Measured best(const std::vector<Measured>& runs);

void print_row(const char* tool, const Measured& measured);

std::uint64_t bytes_under(const std::filesystem::path& folder);

// Reads "--NAME VALUE" integer options into the given places, which hold
// their defaults; an unknown name is std::invalid_argument.
void read_int_options(const std::vector<std::string>& args,
                      const std::map<std::string, int*>& values);

// The whole main of a benchmark program: answers --measure itself, runs
// `body` with the arguments otherwise, and turns any failure into one line
// and exit code 2.
int bench_main(const char* name, int argc, char** argv,
               const std::function<int(const std::vector<std::string>&)>& body);

}  // namespace pallion::bench
