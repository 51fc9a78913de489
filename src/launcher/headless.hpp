#pragma once

#include "launcher/worker.hpp"

namespace pallion::launcher {

// The headless modes: one worker run on the calling thread, then its events
// in order. Exit code 0 for "done" or an empty queue, 1 for "error" or
// "cancelled". Shows and prints nothing.
int run_headless(const WorkerSetup& setup, bool repair);

}  // namespace pallion::launcher
