#include "engine/recover.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/journaled_moves.hpp"
#include "engine/transaction_files.hpp"
#include "engine/update_error.hpp"
#include "engine/updater.hpp"
#include "support/digest.hpp"
#include "support/durable_file.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

// The version is checked before anything else of the journal is read: it
// names the folder that every restored file comes from.
TransactionJournal read_journal(const Updater& updater) {
  const Json value = read_utf8_json(journal_file(updater));
  if (value.is_object()) {
    const auto version = value.find("version");
    if (version != value.end() && version->is_string() &&
        !valid_version(version->get_ref<const std::string&>())) {
      throw UpdateError(INVALID_TRANSACTION);
    }
  }
  return journal_from_json(value);
}

// A file that a power loss emptied holds nothing but zero bytes, or none
// at all: nobody's data, whatever the path.
bool emptied(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> piece(65536);
  while (in.read(piece.data(), std::streamsize(piece.size())) || in.gcount() > 0) {
    const auto got = static_cast<std::size_t>(in.gcount());
    if (std::any_of(piece.begin(), piece.begin() + std::ptrdiff_t(got),
                    [](char c) { return c != 0; }))
      return false;
  }
  return !in.bad();
}

// A file that the apply put where no file was before is still the apply's
// while its content is the one the journal names, or while a power loss has
// left it empty; anything else there (a file rewritten since, anything where
// a removal found nothing) belongs to someone else and is not deleted.
bool the_applied_file(const fs::path& target, const JournalOperation& operation) {
  if (!operation.sha256 || !fs::is_regular_file(fs::symlink_status(target))) return false;
  return digest(target) == *operation.sha256 || emptied(target);
}

// The backup goes back in place of whatever the apply left there: a file
// over the new one, or, where the release had made a folder of a file,
// instead of that folder once nothing but folders is left in it.
void put_back(const Updater& updater, const fs::path& old, const fs::path& target,
              const fs::path& backup, MovedFolders& folders) {
  if (is_folder(target)) {
    if (first_file_below(target)) throw UpdateError(CHANGED_DURING_RECOVERY);
    remove_empty_folders(target);
  }
  move_replacing(backup, old, updater.root, target, folders);
}

void undo(const Updater& updater, const JournalOperation& operation, const fs::path& backup,
          MovedFolders& folders, const StepHook& after_step) {
  const fs::path target = updater.path(updater.root, operation.path);
  const fs::path old = updater.path(backup, operation.path);
  // Only files are backed up: a folder of this name in the backup folder
  // holds the backups of the names below it.
  if (present(old) && !is_folder(old)) {
    put_back(updater, old, target, backup, folders);
    step_done(after_step);
  } else if ((!operation.existed || operation.folder) && present(target)) {
    // The folder that the apply had not replaced yet stays. So does a folder
    // with no file in it where nothing was: the one that a new file's move
    // made below a removed name that the player had deleted already holds
    // nobody's data, and is no file that appeared since.
    if (is_folder(target) && (operation.folder || !first_file_below(target))) return;
    if (!the_applied_file(target, operation)) throw UpdateError(CHANGED_DURING_RECOVERY);
    fs::remove(target);
    folders.add(updater.root, target);
    step_done(after_step);
  }
  // The folder that the new file replaced; the files that were in it come
  // back with their own operations, undone after this one.
  if (operation.folder && !present(target)) {
    fs::create_directories(target);
    folders.add(updater.root, target);
  }
}

void restore_state(const Updater& updater, bool state_existed, const StepHook& after_step) {
  if (state_existed) {
    const fs::path previous = previous_state_file(updater);
    if (present(previous)) {
      atomic_copy(previous, state_file(updater));
      step_done(after_step);
    }
  } else if (fs::remove(state_file(updater))) {
    // Ahead of the journal's deletion, as a restored state file is.
    sync_directory(updater.work);
    step_done(after_step);
  }
}

}  // namespace

void recover(const Updater& updater, const StepHook& after_step) {
  if (!present(journal_file(updater))) return;
  const TransactionJournal journal = read_journal(updater);
  const fs::path backup = backup_folder(updater, journal.version);
  updater.progress(RESTORING, 0, 0);

  MovedFolders folders;
  for (auto operation = journal.operations.rbegin(); operation != journal.operations.rend();
       ++operation) {
    undo(updater, *operation, backup, folders, after_step);
  }
  // The journal's deletion below must not reach storage before the files it
  // no longer protects.
  folders.sync();
  restore_state(updater, journal.state_existed, after_step);
  fs::remove(journal_file(updater));
  sync_directory(updater.work);
  step_done(after_step);
}

}  // namespace pallion
