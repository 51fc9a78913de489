#include <iostream>
#include <string>
#include <vector>

#include "launcher/dispatch.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return pallion::launcher::launcher_main(args, std::cout, std::cerr);
}
