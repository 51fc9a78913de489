/*
 * Takes the platform lock and turns only LockHeld into an UpdateError; other exceptions pass
 * unchanged.
 */
#include "engine/install_lock.hpp"

#include "engine/update_error.hpp"

namespace pallion {

namespace {

platform::LockedFile lock(const std::filesystem::path& path) {
  try {
    return platform::LockedFile(path);
  } catch (const platform::LockHeld&) {
    throw UpdateError(InstallLock::HELD_MESSAGE);
  }
}

}  // namespace

// Locking in the initialiser means a failed lock leaves no InstallLock object.
InstallLock::InstallLock(const std::filesystem::path& path) : file_(lock(path)) {}

}  // namespace pallion
