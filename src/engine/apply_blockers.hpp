#pragma once

#include <string>
#include <vector>

#include "engine/release_manifest.hpp"

// What would keep a release's files from taking their places: a file where
// a new file needs a folder, or anything left in a folder that a new file
// replaces once the release's own files have moved out of it. Only names
// that the installed state lists are ever moved away; anything else there
// is the player's and stays, so the apply refuses before anything moves.
//
// Runs on the update run's thread, inside the install lock.
namespace pallion {

class Updater;

// The text starts every refusal; the blocking name, relative to the install
// folder, follows it.
inline constexpr const char* BLOCKED_BY_FILE =
    "Um arquivo que não é do jogo impede a atualização: ";

// Throws UpdateError BLOCKED_BY_FILE + name + a hint, naming the first
// blocking entry, when there is one. `removed` are the names that the apply
// moves away first; every changed row's name has passed the path rules.
void refuse_blocked_rows(const Updater& updater, const RowRefs& changed,
                         const std::vector<std::string>& removed);

}  // namespace pallion
