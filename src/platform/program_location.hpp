#pragma once

#include <filesystem>

namespace pallion::platform {

// The running executable's absolute path with links resolved.
std::filesystem::path executable_path();

}  // namespace pallion::platform
