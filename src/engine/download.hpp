#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/updater.hpp"

// Resumable ranged downloads. Every transfer of the engine goes through
// `download`: it brings one byte range of one resource under the update
// origin into a part file whose length is its progress, so a dropped
// connection, a cancel or the end of the process loses nothing already
// received. A download checks lengths and the server's confirmation of the
// range, never content: the caller verifies the finished part file.
//
// Threads: `download` may run on any number of threads at once, each with
// its own part file; each thread keeps its own idle connections
// (engine/connection_pool.hpp).
namespace pallion {

// The largest body piece read at once: one cancellation test, one counter
// update and one progress call per piece.
inline constexpr std::size_t DOWNLOAD_PIECE = 262144;

// Brings bytes [start, start + size) of the resource at `url` into the part
// file `target`, resuming from the file's length; when it returns the file
// holds exactly `size` bytes. `label` is the progress text of a serial
// download (a parallel fetch reports its own label instead). Throws
// UpdateError (or Cancelled) with the download's messages; a failure while
// preparing the part file's folder or reading its length is the file
// system's own failure.
void download(Updater& updater, const std::string& url, std::uint64_t start, std::uint64_t size,
              const std::filesystem::path& target, const std::string& label);

// `download`, then `check`, which judges the whole part file and deletes it
// (throwing UpdateError) when its bytes are wrong. Bytes that an earlier run
// left in the part file are trusted for their length alone, and a power cut
// can keep a file's length while its bytes are lost: when a transfer that
// resumed such a file fails its check, it is made once more from the start,
// and only that second failure stands.
void download_checked(Updater& updater, const std::string& url, std::uint64_t start,
                      std::uint64_t size, const std::filesystem::path& target,
                      const std::string& label, const std::function<void()>& check);

// `download_checked` against the SHA-256 of the whole part file: a part file
// with other bytes is deleted and UpdateError(`failure`) thrown.
void download_verified(Updater& updater, const std::string& url, std::uint64_t start,
                       std::uint64_t size, const std::filesystem::path& target,
                       const std::string& label, const std::string& sha256, const char* failure);

}  // namespace pallion
