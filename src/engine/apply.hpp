#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/release_manifest.hpp"
#include "engine/transaction_journal.hpp"
#include "support/json_text.hpp"

// Swaps a staged release into the installation under the journal, so that
// an interruption at any point leaves either the old release or the new one
// once `recover` has run.
//
// Runs on the update run's thread, inside the install lock, after the
// parallel fetch has ended: nothing else touches the install folder meanwhile.
namespace pallion {

class Updater;

// `release` is the verified manifest's; `changed` its changed rows in manifest
// order, each with a verified file of the same name in `stage`; `removed` the
// installed names that the release no longer lists, in the state file's
// order. On success the installed state names the new release. On failure
// (a rename refused, a cancellation, ...) the apply recovers and rethrows
// the failure, or the recovery's own failure when that fails too.
// `after_step` is called after each step that changes the disk.
void apply(const Updater& updater, const Release& release, const RowRefs& changed,
           const std::vector<std::string>& removed, const std::filesystem::path& stage,
           const StepHook& after_step = {});

// Whether the apply's failure is a file that another program holds open (the
// game, most often): the system refused the rename, and closing that program
// is all the player has to do.
bool refused_while_in_use(const std::error_code& error);

}  // namespace pallion
