#include "platform/folder_view.hpp"

// shellapi.h needs the types that windows.h declares, so it comes second.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace pallion::platform {

void show_folder(const std::filesystem::path& folder) {
  // No verb: the shell's default action on a folder opens it in Explorer.
  ShellExecuteW(nullptr, nullptr, folder.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace pallion::platform
