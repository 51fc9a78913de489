#include "platform/folder_view.hpp"

#include <shellapi.h>
#include <windows.h>

namespace pallion::platform {

void show_folder(const std::filesystem::path& folder) {
  // No verb: the shell's default action on a folder opens it in Explorer.
  ShellExecuteW(nullptr, nullptr, folder.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace pallion::platform
