#include "launcher/headless.hpp"

#include "launcher/failure_record.hpp"
#include "launcher/hand_over.hpp"

namespace pallion::launcher {

int run_headless(const WorkerSetup& setup, bool repair,
                 const std::vector<std::string>& relaunch_args) {
  work(setup, repair);
  while (auto event = setup.events->try_pop()) {
    if (std::holds_alternative<ErrorEvent>(*event) ||
        std::holds_alternative<CancelledEvent>(*event))
      return 1;
    if (auto* relaunch = std::get_if<RelaunchEvent>(&*event)) {
      // The staging counted as an attempt; a staged launcher that cannot
      // even start is a failed run like any other, not a hand-over, and
      // leaves its record as any other does.
      try {
        hand_over(relaunch->stage, relaunch_args);
      } catch (const std::exception&) {
        record_failure(setup.folder, std::current_exception());
        return 1;
      }
      return 0;
    }
  }
  return 0;
}

}  // namespace pallion::launcher
