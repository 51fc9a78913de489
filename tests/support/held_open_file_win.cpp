#include <windows.h>

#include "support/held_open_file.hpp"

namespace pallion::testbench {

// Sharing reads and writes but not deletion, as most programs open files:
// a rename needs delete access, which the open handle now refuses.
HeldOpenFile::HeldOpenFile(const std::filesystem::path& file) {
  HANDLE handle = ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) handle_ = handle;
}

HeldOpenFile::~HeldOpenFile() {
  if (handle_) ::CloseHandle(handle_);
}

}  // namespace pallion::testbench
