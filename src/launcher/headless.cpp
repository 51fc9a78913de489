#include "launcher/headless.hpp"

namespace pallion::launcher {

int run_headless(const WorkerSetup& setup, bool repair) {
  work(setup, repair);
  while (auto event = setup.events->try_pop()) {
    if (std::holds_alternative<ErrorEvent>(*event) ||
        std::holds_alternative<CancelledEvent>(*event))
      return 1;
    // A "relaunch" is acted on once the self-update exists; until then the
    // worker never stages a launcher.
  }
  return 0;
}

}  // namespace pallion::launcher
