#pragma once

#include <filesystem>

#include "engine/release_manifest.hpp"
#include "engine/updater.hpp"

// Rebuilding a changed resource pack byte for byte from its signed recipe,
// downloading only the members whose bytes are found neither in the old
// pack nor among the loose installed files. The installation is only read;
// the new pack is a staged file like any other. Runs on the update run's
// worker thread during the serial phase.
namespace pallion {

// Writes the new pack of `row` to `target` (through `temporary`, renamed
// over it once checked), or throws UpdateError (or Cancelled) and leaves
// target untouched. Member cache files stay after a failure for the next
// run; the temporary file never does.
void rebuild(Updater& updater, const ReleaseRow& row, const std::filesystem::path& target,
             const std::filesystem::path& temporary);

}  // namespace pallion
