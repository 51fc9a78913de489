/*
 * Hands the arguments after the program name to run_publish and returns its exit code.
 */
#include <iostream>
#include <string>
#include <vector>

#include "publish/commands.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return pallion::publish::run_publish(args, std::cout, std::cerr);
}
