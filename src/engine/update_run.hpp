#pragma once

#include <optional>

#include "engine/release_manifest.hpp"
#include "engine/updater.hpp"
#include "support/json_text.hpp"

// One whole incremental update of the install folder: recovery of an
// interrupted apply, the signed head and manifest, the scan of what differs,
// the disk-space test, staging (the whole archive on a first install; else
// objects six at a time, pack reconstruction and single downloads), and the
// journaled apply.
//
// Runs on the worker thread that owns the Updater, inside the install lock.
namespace pallion {

// Gives {"version", "changed", "downloaded"}. `head`, when given, is a feed
// head the caller already took with `feed_head` (for the launcher check), so
// the head is fetched, and its expiry judged, once per run.
Json update(Updater& updater, bool repair = false, const std::optional<Json>& head = {});

// The pack hook of the serial phase: true when it has staged the row itself
// by rebuilding a resource pack (written first as `temporary`), false when
// the row is no pack of its kind.
bool repack_assets(Updater& updater, const ReleaseRow& row, const std::filesystem::path& target,
                   const std::filesystem::path& temporary);

}  // namespace pallion
