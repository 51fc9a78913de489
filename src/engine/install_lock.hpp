#pragma once

#include <filesystem>

#include "platform/install_lock.hpp"

namespace pallion {

// The install lock on the work folder's "running.lock": held by a run for
// its whole length and by the game while it runs, so that neither another
// launcher nor a second run in this process works in the same folder. It is
// never waited for: a held lock is a failure at once.
//
// Thread-safety: a scope guard owned by the thread that enters it.
class InstallLock {
 public:
  static constexpr const char* HELD_MESSAGE =
      "O jogo ou outro atualizador já está aberto nesta pasta.";

  // Throws UpdateError(HELD_MESSAGE) when the lock is held elsewhere;
  // std::system_error when the folder or the file cannot be made or opened.
  explicit InstallLock(const std::filesystem::path& path);

 private:
  platform::LockedFile file_;
};

}  // namespace pallion
