#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// The launcher window as the program's face: the window library is started,
// one Launcher runs its frame loop, and the library is shut down again on
// every path.
//
// Call from the main thread: the window library wants its events there.
namespace pallion::launcher::gui {

// Gives the process exit code: 0 after a normal end. A failure to build or
// run the window passes on to the caller after the library is shut down.
// `rate_limit` is the download limit in bytes a second, 0 for none.
int run_gui(const std::filesystem::path& folder, bool repair = false,
            const std::vector<std::string>& game_args = {},
            const std::vector<std::string>& argv = {}, bool skip_launcher_update = false,
            std::int64_t rate_limit = 0);

}  // namespace pallion::launcher::gui
