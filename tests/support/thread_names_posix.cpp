/*
 * Finds a thread by reading the comm file of each task under /proc/self/task until one matches the
 * name.
 */
#include <filesystem>
#include <fstream>

#include "support/thread_names.hpp"

namespace pallion::testbench {

bool thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm;
    std::getline(std::ifstream(task.path() / "comm"), comm);
    if (comm == name) return true;
  }
  return false;
}

}  // namespace pallion::testbench
