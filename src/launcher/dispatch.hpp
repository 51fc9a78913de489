#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace pallion::launcher {

// The program's entry: chooses the run mode from the arguments after the
// program name and gives the process exit code. Only usage problems and the
// help text reach the streams; every other outcome goes to the work folder.
int launcher_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace pallion::launcher
