#pragma once

#include <filesystem>
#include <optional>

// Under wine a Windows drive is a link among the host's files (the
// prefix's "dosdevices/c:" leads to its "drive_c" folder), and the drive Z:
// is the host's root: the same folder has a second Windows name that does
// not pass through that link. Gives it for an existing folder under wine;
// nothing elsewhere.
namespace pallion::testbench {

std::optional<std::filesystem::path> name_past_the_drive_link(const std::filesystem::path& folder);

}  // namespace pallion::testbench
