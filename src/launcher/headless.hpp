#pragma once

#include <string>
#include <vector>

#include "launcher/worker.hpp"

namespace pallion::launcher {

// The headless modes: one worker run on the calling thread, then its events
// in order. Exit code 0 for "done", an empty queue or a hand-over to a
// staged launcher (started with `relaunch_args`, the relaunch argument
// list), 1 for "error", "cancelled" or a staged launcher that cannot be
// started (recorded as last-error.json, as a failed run is). Shows and
// prints nothing.
int run_headless(const WorkerSetup& setup, bool repair,
                 const std::vector<std::string>& relaunch_args = {});

}  // namespace pallion::launcher
