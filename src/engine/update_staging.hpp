#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "engine/release_manifest.hpp"
#include "engine/updater.hpp"

// The staging phase of an update run: every changed row gets a verified
// file in the stage folder, from the whole release archive on a first
// install, else from objects fetched six at a time, rebuilt resource packs,
// and single downloads of objects or archive ranges. Runs on the worker
// thread; only the parallel fetch adds threads.
namespace pallion {

struct StagingPlan {
  RowRefs changed;
  std::filesystem::path stage;
  std::optional<ReleaseArchive> archive;
  // The verified whole archive of a first install, when one is used.
  std::optional<std::filesystem::path> whole_archive;
};

// When it returns, every changed row's staged file is verified and forced
// to stable storage.
void stage_changed_rows(Updater& updater, const StagingPlan& plan);

}  // namespace pallion
