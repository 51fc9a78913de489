/*
 * Tries to take running.lock itself: an UpdateError means it is held, otherwise the probe ends at
 * return.
 */
#include "install_lock_probe.hpp"

#include "engine/install_lock.hpp"
#include "engine/update_error.hpp"

namespace pallion::testbench {

bool install_lock_held(const std::filesystem::path& work) {
  try {
    InstallLock probe(work / "running.lock");
    return false;
  } catch (const UpdateError&) {
    return true;
  }
}

}  // namespace pallion::testbench
