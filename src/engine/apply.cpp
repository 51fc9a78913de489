#include "engine/apply.hpp"

#include <set>
#include <vector>

#include "engine/apply_blockers.hpp"
#include "engine/installed_state.hpp"
#include "engine/journaled_moves.hpp"
#include "engine/recover.hpp"
#include "engine/transaction_files.hpp"
#include "engine/update_error.hpp"
#include "engine/updater.hpp"
#include "platform/file_attributes.hpp"
#include "support/durable_file.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

const std::string& manifest_version(const Release& release) {
  const std::string& version = release.version;
  // A journal whose version names no backup folder would stop every later
  // run at its recovery, so such a version never reaches one.
  if (!valid_version(version)) throw MalformedDocument("the manifest's version names no folder");
  return version;
}

// Removed names first, then changed rows: a file that the release turns into
// a folder, and the files of a folder that it turns into a file, are out of
// the way before a new file needs their place; a recovery undoes them last.
// "existed" is read now, and every name passes the path rules here, before
// anything moves.
TransactionJournal plan(const Updater& updater, const std::string& version, const RowRefs& changed,
                        const std::vector<std::string>& removed) {
  TransactionJournal journal;
  journal.version = version;
  journal.state_existed = present(state_file(updater));
  auto add = [&](const std::string& name, std::optional<std::string> sha256) {
    const fs::path target = updater.path(updater.root, name);
    const bool folder = sha256.has_value() && is_folder(target);
    journal.operations.push_back({name, present(target), std::move(sha256), folder});
  };
  for (const std::string& name : removed) add(name, std::nullopt);
  for (const ReleaseRow& row : changed) add(row.path, row.sha256);
  return journal;
}

// A backup copy is the apply's own, whatever attribute the player's file
// had: a read-only one (a copy from a disc) must go too, or a committed
// apply would fail at its tidying, and every later apply of the version at
// its stale copy.
bool remove_backup_file(const fs::path& old) {
  platform::allow_deletion(old);
  return fs::remove(old);
}

std::uintmax_t remove_backups_at(const fs::path& old) {
  if (is_folder(old)) {
    for (const auto& entry : fs::recursive_directory_iterator(old))
      platform::allow_deletion(entry.path());
  } else {
    platform::allow_deletion(old);
  }
  return fs::remove_all(old);
}

// A stale copy can also stand where this apply's backup needs a folder: the
// finished apply had turned that file into a folder. Left there, it would
// refuse every apply of the version that backs up a file below it. Each
// folder is looked at once; nothing here makes a file, so a folder found
// free stays free.
void clear_stale_files_above(const fs::path& backup, const fs::path& old,
                             std::set<fs::path>& free_folders, MovedFolders& folders) {
  std::vector<fs::path> above;
  for (fs::path folder = old.parent_path();
       folder != backup && folder.has_relative_path() && !free_folders.contains(folder);
       folder = folder.parent_path())
    above.push_back(folder);
  for (auto folder = above.rbegin(); folder != above.rend(); ++folder) {
    if (present(*folder) && !is_folder(*folder)) {
      remove_backup_file(*folder);
      folders.add(backup, *folder);
    }
    free_folders.insert(*folder);
  }
}

// A backup copy that a finished apply of the same version left behind (its
// tidying was cut short) is no file of this apply; a recovery would
// otherwise move it over a file that this apply never touched.
void clear_stale_backups(const Updater& updater, const TransactionJournal& journal,
                         const fs::path& backup) {
  MovedFolders folders;
  std::set<fs::path> free_folders;
  for (const JournalOperation& operation : journal.operations) {
    const fs::path old = updater.path(backup, operation.path);
    clear_stale_files_above(backup, old, free_folders, folders);
    if (remove_backups_at(old) > 0) folders.add(backup, old);
  }
  folders.sync();
}

// Only files move into the backup folder. A folder where a new file goes
// holds nothing but folders by now (the release's files in it have moved
// out, and anything else refused the apply), so it is removed; a folder
// under a removed name is no longer the release's and stays.
void swap_in(const Updater& updater, const TransactionJournal& journal, const fs::path& backup,
             const fs::path& stage, const StepHook& after_step) {
  MovedFolders folders;
  for (const JournalOperation& operation : journal.operations) {
    updater.check_cancel();
    const fs::path target = updater.path(updater.root, operation.path);
    const fs::path old = updater.path(backup, operation.path);
    if (is_folder(target)) {
      if (!operation.sha256) continue;
      remove_empty_folders(target);
      folders.add(updater.root, target);
      step_done(after_step);
    } else if (present(target)) {
      move_replacing(updater.root, target, backup, old, folders);
      step_done(after_step);
    }
    if (operation.sha256) {
      const fs::path staged = updater.path(stage, operation.path);
      move_replacing(stage, staged, updater.root, updater.path(updater.root, operation.path),
                     folders);
      step_done(after_step);
    }
  }
  // The state file about to be written vouches for these moves; they must
  // not be lost to a power failure that keeps it.
  folders.sync();
}

void commit(const Updater& updater, const Release& release, const StepHook& after_step) {
  atomic_write_pieces(state_file(updater),
                      [&](const TextSink& sink) { installed_state(updater, release, sink); });
  step_done(after_step);
  fs::remove(journal_file(updater));
}

// Each operation's own backup file only: a folder of the same name in the
// backup folder holds other operations' files, which they remove themselves.
void tidy(const Updater& updater, const TransactionJournal& journal, const fs::path& backup,
          const StepHook& after_step) {
  for (const JournalOperation& operation : journal.operations) {
    const fs::path old = updater.path(backup, operation.path);
    if (present(old) && !is_folder(old) && remove_backup_file(old)) step_done(after_step);
  }
  if (fs::remove(previous_state_file(updater))) step_done(after_step);
}

}  // namespace

void apply(const Updater& updater, const Release& release, const RowRefs& changed,
           const std::vector<std::string>& removed, const fs::path& stage,
           const StepHook& after_step) {
  // An unfinished apply's journal would be overwritten below and its backups
  // taken for stale ones; undo it first.
  if (present(journal_file(updater))) recover(updater, after_step);

  const std::string& version = manifest_version(release);
  const fs::path backup = backup_folder(updater, version);
  fs::create_directories(backup);

  const TransactionJournal journal = plan(updater, version, changed, removed);
  refuse_blocked_rows(updater, changed, removed);
  if (journal.state_existed) {
    atomic_copy(state_file(updater), previous_state_file(updater));
    step_done(after_step);
  }
  clear_stale_backups(updater, journal, backup);
  atomic_write_pieces(journal_file(updater),
                      [&](const TextSink& sink) { journal_text(journal, sink); });
  step_done(after_step);

  try {
    swap_in(updater, journal, backup, stage, after_step);
    commit(updater, release, after_step);
  } catch (...) {
    recover(updater, after_step);
    throw;
  }
  // The journal's deletion reaches storage before the tidying below: a
  // recovery that found the journal again would find no backups left either.
  sync_directory(updater.work);
  step_done(after_step);
  tidy(updater, journal, backup, after_step);
}

bool refused_while_in_use(const std::error_code& error) {
  return error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
         error == std::errc::device_or_resource_busy || error == std::errc::text_file_busy;
}

}  // namespace pallion
