#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/layout.hpp"
#include "platform/file_facts.hpp"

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

// safe_path for the many names of one scan under one base folder, with one
// look at each file: a folder found not to be a link is not looked at again
// within the scan, and the look that tells the file's own kind (a link is
// refused as safe_path refuses it) also gives its size and time. Made for
// one thread and one pass; a folder that becomes a link during the pass is
// found by the next safe_path, as it would be after any earlier check.
class ScanPaths {
 public:
  ScanPaths(std::filesystem::path root, const Layout& layout);

  struct Look {
    std::filesystem::path path;
    platform::FileFacts facts;
  };
  Look look(std::string_view name);

 private:
  void refuse_folder_links(const std::vector<std::string_view>& segments);

  std::filesystem::path root_;
  std::filesystem::path base_;  // root_ as the containment test compares
  const Layout& layout_;
  std::unordered_set<std::string> real_folders_;
};

}  // namespace pallion
