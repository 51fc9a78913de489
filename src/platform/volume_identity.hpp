#pragma once

#include <cstdint>
#include <filesystem>

// Which volume a folder lies on, for deciding whether a rename can move it:
// renames never cross volumes.
namespace pallion::platform {

// The device number the file system reports for the path (the volume serial
// number on Windows). Fails with std::filesystem::filesystem_error when the
// path cannot be read.
std::uint64_t volume_identity(const std::filesystem::path& path);

// Whether two paths name the same folder: equal once made absolute with
// links resolved, compared as this platform compares paths (without regard
// to case on Windows). Either may be missing; its missing tail is taken as
// written.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether two folders are the same or one lies inside the other, with paths
// resolved and compared as for same_folder.
bool folders_overlap(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace pallion::platform
