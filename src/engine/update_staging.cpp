#include "engine/update_staging.hpp"

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <system_error>

#include "engine/connection_pool.hpp"
#include "engine/download.hpp"
#include "engine/engine_constants.hpp"
#include "engine/fetch_objects.hpp"
#include "engine/unpack.hpp"
#include "engine/update_error.hpp"
#include "engine/update_run.hpp"
#include "engine/verification_messages.hpp"
#include "support/digest.hpp"
#include "support/durable_file.hpp"
#include "support/zip_reader.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t ARCHIVE_PIECE = 262144;

bool truthy(const std::optional<std::string>& text) {
  return text && !text->empty();
}

bool is_pack_patch(Updater& updater, const ReleaseRow& row) {
  return updater.layout.pack_patches() && truthy(row.pack_patch) &&
         fs::is_regular_file(updater.path(updater.root, row.path));
}

// Groups by content in the order of each content's first row, largest object
// first (stable, so equal sizes keep that order).
std::vector<ObjectGroup> parallel_groups(Updater& updater, const RowRefs& changed) {
  std::vector<ObjectGroup> groups;
  std::map<std::string, size_t> by_sha;
  for (const ReleaseRow& row : changed) {
    if (!row.is_object() || is_pack_patch(updater, row)) continue;
    auto [it, fresh] = by_sha.emplace(row.sha256, groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(row);
  }
  std::stable_sort(groups.begin(), groups.end(), [](const ObjectGroup& a, const ObjectGroup& b) {
    return a.front().object_size > b.front().object_size;
  });
  return groups;
}

void run_parallel_fetch(Updater& updater, const std::vector<ObjectGroup>& groups,
                        const fs::path& stage) {
  bool was_set = updater.cancel->is_set();
  try {
    fetch_objects(updater, groups, stage);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // The fetch sets the flag to stop its own threads; that was no request
    // of the player's.
    if (!was_set) updater.cancel->clear();
    throw;
  }
}

bool verified(const fs::path& target, const ReleaseRow& row) {
  std::error_code error;
  return fs::is_regular_file(target, error) && digest(target) == row.sha256;
}

std::string row_label(size_t index, size_t count) {
  return "Atualizando arquivos (" + std::to_string(index + 1) + "/" + std::to_string(count) + ")…";
}

void write_member(Updater& updater, ZipReader& archive, const ReleaseRow& row,
                  const fs::path& target) {
  fs::create_directories(target.parent_path());
  const ZipEntry& member = archive.at(updater.layout.archive_prefix() + row.path);
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (!out) throw std::system_error(errno, std::generic_category(), target.string());
  Sha256 hash;
  std::uint64_t count = 0;
  archive.read(
      member,
      [&](std::string_view piece) {
        updater.check_cancel();
        count += piece.size();
        if (count > row.size) throw UpdateError(MEMBER_WRONG_SIZE);
        hash.update(piece);
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      },
      ARCHIVE_PIECE);
  out.close();
  if (!out) throw std::system_error(EIO, std::generic_category(), target.string());
  if (count != row.size || hash.hex() != row.sha256) throw UpdateError(MEMBER_CORRUPT);
}

void create_empty(const fs::path& file) {
  if (!fs::exists(file)) std::ofstream(file, std::ios::binary);
}

void fetch_and_unpack(Updater& updater, const StagingPlan& plan, const ReleaseRow& row,
                      const fs::path& target, const std::string& label) {
  fs::path raw = updater.work / (row.sha256 + ".part");
  const auto unpacked = [&] {
    unpack_received(updater, row, raw, target, temporary_path(plan.stage, row));
  };
  if (row.transfer_size() == 0) {
    create_empty(raw);
    unpacked();
    return;
  }
  if (row.is_object()) {
    download_checked(updater, *row.object, 0, row.object_size, raw, label, unpacked);
  } else {
    download_checked(updater, plan.archive->url, row.offset, row.compressed_size, raw, label,
                     unpacked);
  }
}

void serial_phase(Updater& updater, const StagingPlan& plan,
                  const std::vector<const ReleaseRow*>& rows, ZipReader* archive) {
  const size_t count = rows.size();
  for (size_t index = 0; index < count; ++index) {
    const ReleaseRow& row = *rows[index];
    updater.check_cancel();
    fs::path target = updater.path(plan.stage, row.path);
    updater.phase.store(std::make_shared<const RowCount>(index, count));
    if (verified(target, row)) continue;
    std::string label = row_label(index, count);
    auto done = static_cast<std::int64_t>(index + 1);
    if (!archive && repack_assets(updater, row, target, temporary_path(plan.stage, row))) {
      updater.progress("Reaproveitando recursos instalados…", done, std::int64_t(count));
    } else if (archive) {
      write_member(updater, *archive, row, target);
      updater.progress(label, done, std::int64_t(count));
    } else {
      fetch_and_unpack(updater, plan, row, target, label);
    }
  }
}

// Every staged file is on storage before the apply's journal can vouch for
// it: a power cut after the apply must not find the new files empty. One
// pass at the end, WORKERS files at a time, lets the file system write them
// back and commit them together.
// Each name is made as its file is forced: a list of them all would weigh
// more than the rows themselves in a release of many small files.
void force_staged_files(const Updater& updater, const StagingPlan& plan) {
  sync_paths(
      plan.changed.size(),
      [&](std::size_t index) { return updater.path(plan.stage, plan.changed[index].get().path); },
      WORKERS);
}

}  // namespace

void stage_changed_rows(Updater& updater, const StagingPlan& plan) {
  std::unique_ptr<ZipReader> archive;
  try {
    // The plan's own rows, not copies: on a first install that is every row.
    std::vector<const ReleaseRow*> serial;
    serial.reserve(plan.changed.size());
    for (const ReleaseRow& row : plan.changed) serial.push_back(&row);
    if (plan.whole_archive) {
      archive = std::make_unique<ZipReader>(*plan.whole_archive);
    } else {
      std::vector<ObjectGroup> groups = parallel_groups(updater, plan.changed);
      if (!groups.empty()) {
        run_parallel_fetch(updater, groups, plan.stage);
        std::set<std::string> fetched;
        for (const ObjectGroup& group : groups)
          for (const ReleaseRow& row : group) fetched.insert(row.path);
        std::erase_if(serial, [&](const ReleaseRow* row) { return fetched.count(row->path) > 0; });
      }
    }
    serial_phase(updater, plan, serial, archive.get());
  } catch (...) {
    archive.reset();
    close_pool(updater);
    throw;
  }
  archive.reset();
  close_pool(updater);
  force_staged_files(updater, plan);
}

}  // namespace pallion
