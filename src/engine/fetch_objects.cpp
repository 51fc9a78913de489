#include "engine/fetch_objects.hpp"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <future>
#include <stdexcept>
#include <system_error>

#include "engine/download.hpp"
#include "engine/engine_constants.hpp"
#include "engine/unpack.hpp"
#include "platform/file_copy.hpp"
#include "support/c_file.hpp"
#include "support/digest.hpp"
#include "support/thread_pool.hpp"

namespace pallion {
namespace {

// A staged file of an earlier, interrupted run is kept when its content is
// still the row's.
bool already_staged(const std::filesystem::path& target, const std::string& sha256) {
  return std::filesystem::is_regular_file(target) && digest(target) == sha256;
}

// An empty object needs no request; an existing file is left as it is.
void create_if_missing(const std::filesystem::path& raw) {
  errno = 0;
  std::FILE* file = open_c_file(raw, "ab");
  if (file == nullptr || std::fclose(file) != 0) {
    throw std::system_error(errno ? errno : EIO, std::generic_category(), raw.string());
  }
}

void stage_representative(Updater& updater, const ReleaseRow& row,
                          const std::filesystem::path& stage, const std::filesystem::path& target) {
  const auto raw = updater.work / (row.sha256 + ".part");
  const auto unpacked = [&] {
    unpack_received(updater, row, raw, target, temporary_path(stage, row));
  };
  if (row.object_size == 0) {
    create_if_missing(raw);
    unpacked();
  } else {
    // The label is never shown: a download reports the parallel label while
    // the fetch runs.
    download_checked(updater, row.object.value(), 0, row.object_size, raw, "", unpacked);
  }
}

// Content only: the staged copy gets no times or attributes of its source.
void copy_content(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (to.has_parent_path()) std::filesystem::create_directories(to.parent_path());
  platform::copy_file_replacing(from, to);
}

void fetch_group(Updater& updater, const ObjectGroup& group, const std::filesystem::path& stage) {
  updater.check_cancel();
  const ReleaseRow& first = group.front();
  const auto target = updater.path(stage, first.path);
  if (!already_staged(target, first.sha256)) stage_representative(updater, first, stage, target);
  for (std::size_t index = 1; index < group.size(); ++index) {
    copy_content(target, updater.path(stage, group[index].path));
  }
  RowCount counter;
  std::int64_t downloaded = 0;
  {
    std::lock_guard guard(updater.lock);
    updater.parallel->first += static_cast<std::int64_t>(group.size());
    counter = *updater.parallel;
    downloaded = updater.downloaded.load();
  }
  updater.progress(parallel_label(counter), downloaded, updater.total_bytes.load());
}

// Waits for the results in queue order. The first failure met stops the
// others through the cancel flag; theirs are dropped with their futures.
std::exception_ptr collect(Updater& updater, std::vector<std::future<void>>& results) {
  for (auto& result : results) {
    try {
      result.get();
    } catch (...) {
      updater.cancel->set();
      return std::current_exception();
    }
  }
  return nullptr;
}

std::exception_ptr run_groups(Updater& updater, const std::vector<ObjectGroup>& groups,
                              const std::filesystem::path& stage) {
  ThreadPool pool(WORKERS);
  std::vector<std::future<void>> results;
  results.reserve(groups.size());
  try {
    for (const auto& group : groups) {
      if (group.empty()) throw std::invalid_argument("an object group without rows");
      results.push_back(
          pool.submit([&updater, &group, &stage] { fetch_group(updater, group, stage); }));
    }
  } catch (...) {
    updater.cancel->set();
    return std::current_exception();
  }
  auto failure = collect(updater, results);
  pool.finish();
  return failure;
}

}  // namespace

void fetch_objects(Updater& updater, const std::vector<ObjectGroup>& groups,
                   const std::filesystem::path& stage) {
  std::int64_t total = 0;
  for (const auto& group : groups) total += static_cast<std::int64_t>(group.size());
  {
    std::lock_guard guard(updater.lock);
    updater.parallel = RowCount{0, total};
  }
  // run_groups returns only after every pool thread has ended, so no task
  // can touch the counter once it is removed.
  std::exception_ptr failure;
  try {
    failure = run_groups(updater, groups, stage);
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard guard(updater.lock);
    updater.parallel.reset();
  }
  if (failure) std::rethrow_exception(failure);
}

std::string parallel_label(const RowCount& counter) {
  return "Baixando arquivos (" + std::to_string(counter.first) + "/" +
         std::to_string(counter.second) + ")…";
}

std::string parallel_label(Updater& updater) {
  RowCount counter{0, 0};
  {
    std::lock_guard guard(updater.lock);
    if (updater.parallel) counter = *updater.parallel;
  }
  return parallel_label(counter);
}

}  // namespace pallion
