#pragma once

#include <cstdio>
#include <filesystem>

// The operating-system calls the support layer needs to get a file's bytes
// to stable storage. They have a variant per platform beside this header.
namespace pallion {

void sync_file(std::FILE* file, const std::filesystem::path& name_for_errors);

// Flushes the stream, failing as sync_file does when that fails, and asks
// the system to start writing the file's bytes to storage now, without
// waiting for them: a later sync of the file has less left to wait for,
// and the writing overlaps whatever comes next. The request is a hint,
// which promises and reports nothing; the sync that follows does both.
// Only flushes where the platform has no such call.
void start_writeback(std::FILE* file, const std::filesystem::path& name_for_errors);

}  // namespace pallion
