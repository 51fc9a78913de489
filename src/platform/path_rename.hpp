#pragma once

#include <filesystem>
#include <system_error>

// Renaming a file or folder within one volume, with a failure that says why.
// The engine tells "the game holds this file open" from every other failure
// by the error's condition, so the reason must survive: the standard
// library's rename on Windows reports anything but a refused access as an
// input/output error, a sharing violation and a missing file alike.
namespace pallion::platform {

// Replaces an existing file at `to`, as a rename does. Never copies: a
// rename across volumes fails rather than becoming a copy that a crash could
// leave half done. Throws std::filesystem::filesystem_error.
void rename_path(const std::filesystem::path& from, const std::filesystem::path& to);
void rename_path(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::error_code& error) noexcept;

}  // namespace pallion::platform
