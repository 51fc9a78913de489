#include <io.h>
#include <windows.h>

#include <system_error>

#include "support/durable_file.hpp"
#include "support/file_sync.hpp"

namespace pallion {

void sync_file(std::FILE* file, const std::filesystem::path& name) {
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  if (!FlushFileBuffers(handle))
    throw std::system_error(int(GetLastError()), std::system_category(), name.string());
}

// Windows has no call that starts the writing without waiting for it.
void request_writeback(std::FILE*) {}

// FlushFileBuffers needs a handle open for writing, which the read-only
// attribute refuses; such a file is left to the file system's own flushing.
void sync_path(const std::filesystem::path& file) {
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_ACCESS_DENIED) return;
    throw std::system_error(int(GetLastError()), std::system_category(), file.string());
  }
  BOOL flushed = FlushFileBuffers(handle);
  DWORD error = GetLastError();
  CloseHandle(handle);
  if (!flushed) throw std::system_error(int(error), std::system_category(), file.string());
}

// NTFS makes a MoveFileEx with MOVEFILE_WRITE_THROUGH durable; a folder has no
// handle to flush.
void sync_directory(const std::filesystem::path&) {}

}  // namespace pallion
