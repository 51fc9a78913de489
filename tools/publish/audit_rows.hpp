#pragma once

#include <optional>
#include <vector>

#include "engine/release_manifest.hpp"
#include "publish/audit_context.hpp"

// The content of a release as launchers download it: each object and each
// byte range of the release archive decoded against its row, the archive
// against its size and digest, and every row's member of the archive as a
// first install unpacks it.
namespace pallion::publish {

// A manifest row that passed the manifest's checks, with its index.
struct AuditedRow {
  std::size_t index = 0;
  ReleaseRow row;
};

// What the content checks went through, for the summary.
struct ContentCounts {
  std::size_t objects = 0;  // distinct object files decoded
  std::size_t ranges = 0;
  bool archive = false;
};

ContentCounts audit_content(AuditContext& audit, const std::vector<AuditedRow>& rows,
                            const std::optional<ReleaseArchive>& archive);

}  // namespace pallion::publish
