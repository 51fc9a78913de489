#pragma once

#include <cstdio>
#include <filesystem>

// The operating-system calls the support layer needs to get a file's bytes
// to stable storage. They have a variant per platform beside this header.
namespace pallion {

void sync_file(std::FILE* file, const std::filesystem::path& name_for_errors);

// Asks the system to start writing the file's bytes (those the stream has
// already handed to it) to storage, without waiting for them. A hint: it
// promises and reports nothing. Does nothing where the platform has no
// such call.
void request_writeback(std::FILE* file);

// Renames `from` over `to` in the same folder and returns once the rename
// itself is on storage: the folder is forced where the platform can force a
// folder, and the rename is written through where it cannot. Throws
// std::filesystem::filesystem_error with the system's reason.
void rename_durably(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace pallion
