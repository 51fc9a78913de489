#include "launcher/launcher_repair.hpp"

#include "engine/launcher_folder_lock.hpp"
#include "platform/program_location.hpp"

namespace pallion::launcher {

void repair_own_launcher_folder() noexcept {
  try {
    repair_launcher_folder_after_swaps(platform::executable_path().parent_path());
  } catch (...) {
  }
}

}  // namespace pallion::launcher
