#pragma once

#include <filesystem>

namespace pallion::platform {

// The folder an environment variable names (LOCALAPPDATA, HOME), read in the
// system's own characters: on Windows the narrow environment is in the ANSI
// code page, in which a user name outside it cannot be written. Empty when
// the variable is not set or empty.
std::filesystem::path environment_path(const char* name);

}  // namespace pallion::platform
