#pragma once

#include <filesystem>

// Whether a file is readable and writable by its owner and by nobody else:
// mode 0600 on POSIX; on Windows a protected DACL (nothing inherited) whose
// every entry allows only the owner or the system.
namespace pallion::testbench {

bool owner_only(const std::filesystem::path& file);

}  // namespace pallion::testbench
