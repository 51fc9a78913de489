/*
 * Writes files in place or through a temporary neighbour that replaces the target, and syncs long
 * lists of files on several threads. The atomic writers all end in atomic_write_pieces, where the
 * order matters: write, flush, sync, close, rename. Failures leave as exceptions that name the
 * path concerned.
 */
#include "support/durable_file.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>

#include "support/c_file.hpp"
#include "support/file_sync.hpp"
#include "support/thread_pool.hpp"

namespace pallion {
namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// EIO stands in when a stdio call fails without setting errno, since an error code of 0 would read
// as success.
[[noreturn]] void fail(const std::filesystem::path& path) {
  throw std::system_error(errno ? errno : EIO, std::generic_category(), path.string());
}

File open_for_writing(const std::filesystem::path& path) {
  errno = 0;
  File file(open_c_file(path, "wb"), &std::fclose);
  if (!file) fail(path);
  return file;
}

void write_piece(std::FILE* file, const std::filesystem::path& path, std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) fail(path);
}

void flush(std::FILE* file, const std::filesystem::path& path) {
  if (std::fflush(file) != 0) fail(path);
}

void put(std::FILE* file, const std::filesystem::path& path, std::string_view bytes) {
  write_piece(file, path, bytes);
  flush(file, path);
}

}  // namespace

void start_writeback(std::FILE* file, const std::filesystem::path& path) {
  errno = 0;
  // The request covers only bytes the system already has, so the stream's buffer is emptied first.
  if (std::fflush(file) != 0) fail(path);
  request_writeback(file);
}

void atomic_write(const std::filesystem::path& path, std::string_view bytes) {
  atomic_write_pieces(path, [bytes](const TextSink& sink) { sink(bytes); });
}

void atomic_write_pieces(const std::filesystem::path& path,
                         const std::function<void(const TextSink&)>& produce) {
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  File file = open_for_writing(tmp);
  try {
    produce([&](std::string_view piece) { write_piece(file.get(), tmp, piece); });
    flush(file.get(), tmp);
    sync_file(file.get(), tmp);
    // Released first because fclose ends the stream even when it fails: the reset in the handler
    // below must not close it again.
    std::FILE* raw = file.release();
    if (std::fclose(raw) != 0) fail(tmp);
  } catch (...) {
    // Only a file this write made is removed, and only once it is closed (an
    // open file cannot be removed on Windows): a half-written one is no use.
    file.reset();
    std::error_code ignored;
    std::filesystem::remove(tmp, ignored);
    throw;
  }
  rename_durably(tmp, path);
}

void atomic_json(const std::filesystem::path& path, const Json& data) {
  atomic_write(path, compact_json(data));
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  File file = open_for_writing(path);
  put(file.get(), path, bytes);
  // Closed by hand, as the deleter would drop the result of fclose.
  std::FILE* raw = file.release();
  if (std::fclose(raw) != 0) fail(path);
}

void sync_paths(std::size_t count, const std::function<std::filesystem::path(std::size_t)>& file,
                std::size_t at_once) {
  // Each worker takes the next index: memory stays the same for a hundred
  // files or a hundred thousand, where a task per file would not.
  std::atomic<std::size_t> next{0};
  std::mutex lock;
  // Starts above every valid index, so the first failure is always recorded.
  std::size_t first_failed = count;
  std::exception_ptr failure;
  const auto sync_each = [&] {
    // The atomic increment gives each index to one worker only; a worker stops once it draws one
    // past the end.
    for (std::size_t index = next++; index < count; index = next++) {
      try {
        sync_path(file(index));
      } catch (...) {
        std::lock_guard guard(lock);
        // Workers fail in any order: if file 7 fails and then file 3, the failure of 3 replaces
        // that of 7.
        if (index < first_failed) {
          first_failed = index;
          failure = std::current_exception();
        }
      }
    }
  };
  ThreadPool pool(at_once);
  std::vector<std::future<void>> workers;
  for (std::size_t worker = 0; worker < std::min(at_once, count); ++worker)
    workers.push_back(pool.submit(sync_each));
  pool.finish();
  // get() waits for the worker, so nobody can still be writing `failure` when it is read below.
  for (auto& worker : workers) worker.get();
  if (failure) std::rethrow_exception(failure);
}

void sync_paths(const std::vector<std::filesystem::path>& files, std::size_t at_once) {
  sync_paths(
      files.size(), [&files](std::size_t index) { return files[index]; }, at_once);
}

}  // namespace pallion
