#pragma once

#include <filesystem>
#include <string_view>

#include "engine/layout.hpp"

// Turns a name from a document, the journal or the installed state into the
// local path of that file under a base folder (the install folder, a stage
// folder or a backup folder), refusing names the name rules refuse and any
// path that a link inside the base folder would send elsewhere.
//
// Any thread may call it. It looks at the file system at the moment of the
// call, so a caller makes a path just before it uses it.
namespace pallion {

// Gives `root` joined with the segments of `name`, or throws UpdateError.
// `root` is an absolute folder; folders above it are not looked at.
std::filesystem::path safe_path(const std::filesystem::path& root, std::string_view name,
                                const Layout& layout = DESKTOP);

}  // namespace pallion
