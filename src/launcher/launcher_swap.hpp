#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The staged launcher's side of a self-update, the swap finish mode: wait
// for the old launcher to end, swap the staged files into its folder (with
// a full rollback on failure) and start the launcher there again with the
// player's arguments. Nothing else of the front door runs in this mode: no
// install folder, no lock, no window.
//
// Runs on the main thread of the staged launcher's process.
namespace pallion::launcher {

// The failure report of the last failed swap, beside the stage folder.
inline constexpr const char* SWAP_ERROR_FILE = "launcher-update-error.json";

// Entered by the dispatch for "--finish-launcher-update" TARGET "--wait-pid"
// PID ARGS...; the stage folder is the running executable's. Gives 0 once the
// restart has been started, whether the swap succeeded or not.
int finish_launcher_update(const std::filesystem::path& target, long pid,
                           const std::vector<std::string>& argv);

// The same with the stage folder given. After a failed swap it writes the
// report into the stage folder's parent and restarts with
// "--skip-launcher-update" appended, so that the old launcher updates only
// the game. Gives 1 when the restart cannot be started.
int finish_swap(const std::filesystem::path& stage, const std::filesystem::path& target, long pid,
                std::vector<std::string> argv);

}  // namespace pallion::launcher
