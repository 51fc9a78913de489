#include <unistd.h>

#include "support/locked_folder.hpp"
#include "support/run_process.hpp"

namespace pallion::testbench {

namespace fs = std::filesystem;

// Read-only for an ordinary user; for root, whom permissions do not stop,
// immutable.
LockedFolder::LockedFolder(fs::path folder) : folder_(std::move(folder)) {
  if (::geteuid() != 0) {
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec);
    locked_ = true;
  } else if (program_available("chattr")) {
    locked_ = run_process({"chattr", "+i", folder_.string()}).exit_code == 0;
  }
}

LockedFolder::~LockedFolder() {
  if (!locked_) return;
  if (::geteuid() != 0) {
    fs::permissions(folder_, fs::perms::owner_all);
  } else {
    run_process({"chattr", "-i", folder_.string()});
  }
}

}  // namespace pallion::testbench
