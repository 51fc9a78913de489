#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/release_manifest.hpp"
#include "engine/updater.hpp"

// The parallel object fetch of an update run: the changed files that come as
// separate objects are downloaded, unpacked, verified and staged WORKERS at
// a time, and a content that several rows share is fetched once and copied.
//
// Threads: `fetch_objects` is called by the update run's worker thread,
// which waits while WORKERS pool threads run one group task each; the tasks
// share the Updater's counters under its `lock` and its cancel flag.
// `parallel_label` may be called from any thread.
namespace pallion {

// Rows with one sha256, in manifest order; only the first row's object is
// downloaded.
using ObjectGroup = std::vector<ReleaseRow>;

// Stages every row of every group under `stage`, the groups taken in the
// given order (the caller sorts them largest object first). The first
// failure in queue order sets the cancel flag, stops the other tasks at
// their next test and is the failure of the whole fetch; the flag stays set
// for the caller to clear.
void fetch_objects(Updater& updater, const std::vector<ObjectGroup>& groups,
                   const std::filesystem::path& stage);

// "Baixando arquivos (done/total)…" from the parallel counter.
std::string parallel_label(const RowCount& counter);
// The same from the Updater's counter while a fetch runs (0/0 otherwise).
std::string parallel_label(Updater& updater);

}  // namespace pallion
