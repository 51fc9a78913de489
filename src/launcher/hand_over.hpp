#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"

// The running launcher's side of a self-update: where it runs from, and the
// start of a staged launcher that swaps itself in once this process is gone.
namespace pallion::launcher {

// The running launcher's folder, absolute with links resolved, in a packaged
// run; nothing in a development run, which never updates or replaces itself.
std::optional<std::filesystem::path> running_launcher();

// The command that starts the staged launcher: stage/Pallion.exe with
// "--finish-launcher-update" TARGET "--wait-pid" PID and then `argv`
// without any "--skip-launcher-update", detached, in the stage folder.
platform::ProcessSpec hand_over_command(const std::filesystem::path& stage,
                                        const std::filesystem::path& target, long pid,
                                        const std::vector<std::string>& argv);

// Starts the staged launcher in `stage` for this process and returns at
// once; the caller ends its process right after. Fails with
// std::system_error when the staged launcher cannot be started, or with
// std::logic_error in a development run.
void hand_over(const std::filesystem::path& stage, const std::vector<std::string>& argv);

}  // namespace pallion::launcher
