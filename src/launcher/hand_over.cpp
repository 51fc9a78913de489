/*
 * Passes control from the running launcher to a staged one. The folder of the running executable
 * becomes the target to replace, and the new process learns it from its command line together with
 * the process id to wait for.
 */
#include "launcher/hand_over.hpp"

#include <stdexcept>

#include "engine/engine_constants.hpp"
#include "launcher/command_line.hpp"
#include "launcher/install_folder.hpp"
#include "platform/program_location.hpp"

namespace pallion::launcher {

namespace fs = std::filesystem;

std::optional<fs::path> running_launcher() {
  if (!packaged_run()) return std::nullopt;
  return platform::executable_path().parent_path();
}

platform::ProcessSpec hand_over_command(const fs::path& stage, const fs::path& target, long pid,
                                        const std::vector<std::string>& argv) {
  // The hand-over's own four arguments come first and the player's follow, so target and pid keep
  // fixed places whatever the player passed.
  std::vector<std::string> args = {"--finish-launcher-update", target.string(), "--wait-pid",
                                   std::to_string(pid)};
  std::vector<std::string> player = relaunch_arguments(argv);
  args.insert(args.end(), player.begin(), player.end());
  // Detached, because the caller ends its own process right after the start.
  return {.program = stage / LAUNCHER, .args = args, .working_folder = stage, .detached = true};
}

void hand_over(const fs::path& stage, const std::vector<std::string>& argv) {
  std::optional<fs::path> target = running_launcher();
  // Checked before the staged file is touched, so a development run leaves the stage as it was.
  if (!target) throw std::logic_error("a development run never hands over to a staged launcher");
  // The archive carries no permissions, so the staged executable has none
  // to be started with until now.
  platform::make_startable(stage / LAUNCHER);
  platform::ChildProcess::start(
      hand_over_command(stage, *target, platform::current_process_id(), argv));
}

}  // namespace pallion::launcher
