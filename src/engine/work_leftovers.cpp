#include "engine/work_leftovers.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

#include "net/url.hpp"
#include "platform/file_attributes.hpp"
#include "platform/tree_removal.hpp"
#include "support/digest.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view STAGE = "stage-";
constexpr std::string_view ARCHIVE = ".zip.part";

// Versions and digests are ASCII; a volume that ignores letter case takes
// "stage-Beta" for "stage-beta", so neither is the other release's.
bool same_ascii_name(std::string_view a, std::string_view b) {
  return net::ascii_lower(a) == net::ascii_lower(b);
}

bool other_stage(std::string_view name, const fs::file_status& status, const std::string& version) {
  return status.type() == fs::file_type::directory && name.starts_with(STAGE) &&
         !same_ascii_name(name.substr(STAGE.size()), version);
}

bool other_archive(std::string_view name, const fs::file_status& status,
                   const std::optional<ReleaseArchive>& archive) {
  if (status.type() != fs::file_type::regular || !name.ends_with(ARCHIVE)) return false;
  const std::string_view digest = name.substr(0, name.size() - ARCHIVE.size());
  return is_sha256_hex(digest) && !(archive && same_ascii_name(digest, archive->sha256));
}

}  // namespace

void remove_other_releases_leftovers(const Updater& updater, const std::string& version,
                                     const std::optional<ReleaseArchive>& archive) {
  std::error_code error;
  for (fs::directory_iterator it(updater.work, error), end; !error && it != end;
       it.increment(error)) {
    // As UTF-8: a narrow name on Windows would throw at a file whose name
    // the code page cannot hold.
    const std::u8string utf8 = it->path().filename().u8string();
    const std::string name(utf8.begin(), utf8.end());
    std::error_code ignored;
    // A link is no folder or file that a run made: it is left alone, and a
    // link inside a stage folder goes without what it leads to. Windows
    // links and junctions need the platform's tests: the library's follow
    // them there.
    if (platform::is_link_or_unreadable(it->path())) continue;
    const fs::file_status status = it->symlink_status(ignored);
    if (other_stage(name, status, version) || other_archive(name, status, archive))
      platform::remove_tree(it->path(), ignored);
  }
}

}  // namespace pallion
