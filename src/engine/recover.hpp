#pragma once

#include "engine/transaction_journal.hpp"

// Undoes an apply that began and did not finish: puts every displaced file
// back from the backup folder, deletes the files that the apply created where
// nothing was before (only while they are still the apply's own), and puts
// the previous state file back. Safe to run again after it was itself cut
// short: a step already undone finds nothing left to undo.
//
// Runs on the update run's thread, inside the install lock.
namespace pallion {

class Updater;

inline constexpr const char* INVALID_TRANSACTION = "Transação de atualização inválida.";
inline constexpr const char* CHANGED_DURING_RECOVERY =
    "Arquivo alterado durante a recuperação; feche o jogo e tente novamente.";
inline constexpr const char* RESTORING = "Restaurando uma atualização interrompida…";

// Does nothing when no journal exists. Fails with UpdateError
// INVALID_TRANSACTION for a journal whose version names no backup folder,
// CHANGED_DURING_RECOVERY for a file the apply created that has changed
// since; a journal that is not JSON or lacks a key fails with a failure that
// is not an UpdateError. On every failure the journal stays for the next run.
// `after_step` is called after each step that changes the disk.
void recover(const Updater& updater, const StepHook& after_step = {});

}  // namespace pallion
