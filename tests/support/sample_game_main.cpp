// pallion-sample-game: the sample game client of the end-to-end tests as a
// program of the launcher's own platform. The POSIX tests publish a shell
// script instead, which Windows cannot start.
//
//   PLXClient.exe                        prints "sample client" and ends
//   PLXClient.exe --marker FILE [...]    writes its arguments, one line, into
//                                        FILE, runs three seconds, then adds
//                                        the line "ended"
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/program_arguments.hpp"

int main(int argc, char** argv) {
  const std::vector<std::string> args = pallion::platform::program_arguments(argc, argv);
  if (args.size() < 2 || args[0] != "--marker") {
    std::cout << "sample client" << std::endl;
    return 0;
  }
  const std::filesystem::path marker(std::u8string(args[1].begin(), args[1].end()));
  std::string line;
  for (const std::string& arg : args) line += (line.empty() ? "" : " ") + arg;
  std::ofstream(marker, std::ios::binary) << line << "\n";
  std::this_thread::sleep_for(std::chrono::seconds(3));
  std::ofstream(marker, std::ios::binary | std::ios::app) << "ended\n";
  return 0;
}
