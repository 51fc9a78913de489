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

// NTFS makes a MoveFileEx with MOVEFILE_WRITE_THROUGH durable; a folder has no
// handle to flush.
void sync_directory(const std::filesystem::path&) {}

}  // namespace pallion
