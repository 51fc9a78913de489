#pragma once

#include <filesystem>

// Whether a file is readable and writable by its owner and by nobody else:
// mode 0600 on POSIX; on Windows a protected DACL (nothing inherited) whose
// every entry allows only the current user or the system, the user with full
// access.
namespace pallion::testbench {

bool owner_only(const std::filesystem::path& file);

}  // namespace pallion::testbench
