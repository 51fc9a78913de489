#include "platform/folder_view.hpp"

namespace pallion::platform {

// The game and its launcher ship for Windows; other systems run them for
// development and tests only, where starting a file manager would just get
// in the way.
void show_folder(const std::filesystem::path&) {}

}  // namespace pallion::platform
