#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The durable floor a launcher is held to: a peer tool's transfer, then every
// file it wrote forced to storage, as the launcher forces what it stages
// before the apply may name it. Without the second half a plain downloader
// leaves its files in the page cache and pays nothing for durability.
namespace pallion::bench {

// `text` in single quotes for sh.
std::string shell_quote(const std::string& text);

// `command` joined into one sh command line.
std::string shell_line(const std::vector<std::string>& command);

// An sh command that forces every regular file under `folder` to storage:
// one fsync per file, six forcing at a time like the launcher's workers.
std::string force_files(const std::filesystem::path& folder);

// `sh -c` running `script` and then force_files(folder) when it succeeds.
std::vector<std::string> then_forced(const std::string& script,
                                     const std::filesystem::path& folder);

}  // namespace pallion::bench
