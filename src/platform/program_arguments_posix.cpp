/*
 * Copies argv[1] up to argv[argc - 1]; an argc of 1 gives an empty vector.
 */
#include "platform/program_arguments.hpp"

namespace pallion::platform {

std::vector<std::string> program_arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

void use_parent_console() {}

}  // namespace pallion::platform
