#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "publish/command_line.hpp"

// The publisher's commands. Each gives the process exit code: 0 done,
// 1 failed (one clear line on the error stream), 2 usage error.
namespace pallion::publish {

// Runs "pallion-publish ARGS...": the first argument names the command.
int run_publish(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

int keygen_command(const CommandLine& options, std::ostream& out);
int sign_command(const CommandLine& options, std::ostream& out);
int verify_command(const CommandLine& options, std::ostream& err);
int release_command(const CommandLine& options, std::ostream& out);
int launcher_command(const CommandLine& options, std::ostream& out);
int recipe_command(const CommandLine& options, std::ostream& out);
int refresh_command(const CommandLine& options, std::ostream& out);
int audit_command(const CommandLine& options, std::ostream& out);

}  // namespace pallion::publish
