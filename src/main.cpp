/*
 * Sets up the console before the standard streams go to the dispatch, whose return value becomes
 * the exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "launcher/dispatch.hpp"
#include "platform/program_arguments.hpp"

int main(int argc, char** argv) {
  pallion::platform::use_parent_console();
  std::vector<std::string> args = pallion::platform::program_arguments(argc, argv);
  return pallion::launcher::launcher_main(args, std::cout, std::cerr);
}
