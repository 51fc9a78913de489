#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/origin.hpp"
#include "support/test_signing.hpp"

// A release that a first install takes from its whole archive: the archive,
// a signed manifest whose rows name no objects, and the signed feed head,
// written under `served` for the workbench origin that serves it.
namespace pallion::fixture {

// Manifest name -> content.
using ArchiveFiles = std::map<std::string, std::string>;

inline constexpr const char* ARCHIVE_TARGET = "/updates/archives/1-0.zip";
inline constexpr const char* ARCHIVE_FEED = "/updates/launcher/latest.json";

// Release 1-0 of `files`, sequence 1, with `archive` as its archive.
void publish_archive_release(const std::filesystem::path& served, const testbench::Origin& origin,
                             const testbench::TestKey& key, const ArchiveFiles& files,
                             const std::string& archive);

}  // namespace pallion::fixture
