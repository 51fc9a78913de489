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

// A folder has no handle to flush. NTFS logs the changes to its folders in
// the order they are made, so none outlives a power loss that an earlier one
// did not; a write-through rename (below) returns once the log holds it and
// every change before it.
void sync_directory(const std::filesystem::path&) {}

// Never copies: the standard library's rename would fall back to a copy
// across volumes, and reports every refusal but one as an input/output error.
void rename_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw std::filesystem::filesystem_error(
        "cannot rename", from, to,
        std::error_code(static_cast<int>(GetLastError()), std::system_category()));
}

}  // namespace pallion
