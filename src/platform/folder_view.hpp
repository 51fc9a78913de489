#pragma once

#include <filesystem>

namespace pallion::platform {

// Shows a folder in the system's file manager (the shell's default action on
// it). Where the launcher has no file manager to hand it to, nothing happens.
// Never fails: a folder that cannot be shown is not worth an error message.
void show_folder(const std::filesystem::path& folder);

}  // namespace pallion::platform
