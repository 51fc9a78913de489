// pallion-test-helper: a small program for the tests that start programs,
// the same on every platform: Windows starts no shell scripts, and the
// tools of a POSIX system are not there.
//
//   pallion-test-helper exit CODE            ends with CODE
//   pallion-test-helper sleep SECONDS        ends after SECONDS
//   pallion-test-helper hold                 runs until it is stopped
//   pallion-test-helper report FILE [ARG...] writes its working folder and
//                                            its arguments, one a line, into
//                                            FILE (whole or not at all)
//   pallion-test-helper print TEXT           prints TEXT on standard output
//                                            and "err:" TEXT on standard error
//
// Arguments are read as the launcher reads its own (UTF-16 on Windows), so a
// report shows what a started program really received.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_arguments.hpp"

namespace {

namespace fs = std::filesystem;

int report(const std::vector<std::string>& args) {
  const fs::path file(std::u8string(args.at(1).begin(), args.at(1).end()));
  fs::path partial = file;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary);
    const std::u8string folder = fs::current_path().u8string();
    out << std::string(folder.begin(), folder.end()) << "\n";
    for (std::size_t i = 2; i < args.size(); ++i) out << args[i] << "\n";
    if (!out.flush()) return 3;
  }
  fs::rename(partial, file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = pallion::platform::program_arguments(argc, argv);
  if (args.empty()) return 2;
  const std::string& command = args[0];
  if (command == "exit" && args.size() == 2) return std::stoi(args[1]);
  if (command == "sleep" && args.size() == 2) {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::stod(args[1])));
    return 0;
  }
  if (command == "hold") {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  if (command == "report" && args.size() >= 2) return report(args);
  if (command == "print" && args.size() == 2) {
    std::cout << args[1] << std::endl;
    std::cerr << "err:" << args[1] << std::endl;
    return 0;
  }
  std::cerr << "pallion-test-helper: unknown command\n";
  return 2;
}
