#pragma once

#include <filesystem>
#include <string>

#include "publish/origin_placement.hpp"
#include "support/json_text.hpp"

// Publishing a launcher package (Pallion.exe and its _launcher folder) as
// the ZIP archive that launchers in the field download to update
// themselves, and the feed head's "launcher" object that announces it.
namespace pallion::publish {

// Writes "launchers/<sha256>.zip" under `origin_dir` and gives {"url",
// "bytes", "sha256", "digest"}, where "digest" is the launcher digest of
// `package` as the launcher computes it. A package without any launcher
// file is a PublishError. The archive goes through `placement`.
Json publish_launcher(const std::filesystem::path& package, const std::filesystem::path& origin_dir,
                      const std::string& origin_url, OriginPlacement& placement);

}  // namespace pallion::publish
