#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

#include "support/json_text.hpp"
#include "support/text_sink.hpp"

// Writes that must survive a crash or a power loss: the bytes go to a name
// with ".tmp" appended, are flushed and forced to storage, and only then
// renamed over the target, so a reader sees the old file or the new one,
// never a mix. The folder is forced to storage after the rename, since a
// rename is only durable once its directory entry is.
namespace pallion {

void atomic_write(const std::filesystem::path& path, std::string_view bytes);

// atomic_write of a text that `produce` hands to the sink a piece at a time.
// When `produce` or a write throws, the temporary file is removed and the
// target is left as it was, as when the whole text could not be made.
void atomic_write_pieces(const std::filesystem::path& path,
                         const std::function<void(const TextSink&)>& produce);

// atomic_write of the compact JSON form (the engine's state files).
void atomic_json(const std::filesystem::path& path, const Json& data);

// Writes bytes directly over path (files for people, no temporary file).
void write_file(const std::filesystem::path& path, std::string_view bytes);

// Flushes the stream, throwing std::system_error when that fails, and asks
// the system to start writing the file to storage now (request_writeback):
// a later sync of the file has less left to wait for, and the writing
// overlaps whatever comes next. The sync that follows still promises and
// reports; this only starts it early.
void start_writeback(std::FILE* file, const std::filesystem::path& name_for_errors);

// Forces a file's bytes to storage by its name; the file need not be
// writable (a read-only executable among them).
void sync_path(const std::filesystem::path& file);

// sync_path of `count` files, the one at each index named by `file(index)`,
// `at_once` of them at a time: the file system can then write them back and
// commit them together, where one after another each file waits for a
// commit of its own. `file` is called once per index, on any of the
// threads, and the names are made only as they are needed, so a long list
// costs no memory of its own. The first failure in index order (of `file`
// or of the sync) is thrown once all have been tried.
void sync_paths(std::size_t count, const std::function<std::filesystem::path(std::size_t)>& file,
                std::size_t at_once);
// The same for a list of names.
void sync_paths(const std::vector<std::filesystem::path>& files, std::size_t at_once);

// Forces a folder's entries (renames, creations) to storage. Does nothing
// where the platform has no such operation.
void sync_directory(const std::filesystem::path& folder);

}  // namespace pallion
