#pragma once

#include <cstdio>
#include <filesystem>

// The one operating-system call the support layer needs: forcing a file's
// bytes to stable storage. It has a variant per platform beside this header.
namespace pallion {

void sync_file(std::FILE* file, const std::filesystem::path& name_for_errors);

}  // namespace pallion
