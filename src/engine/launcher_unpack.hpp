#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Unpacking a downloaded launcher archive into its stage folder. Only the
// launcher's own names may come out of it: Pallion.exe at the top and files
// below _launcher. Anything else, a name that climbs out, an absolute or
// drive-relative name, or a link entry, stops the unpack before that member
// is written.
//
// Runs on the worker's thread; the stage folder belongs to it alone.
namespace pallion {

// The components of an archive member's name (as the ZIP reader decodes it)
// when it names a launcher file, with empty and "." components dropped;
// nothing when the name breaks the member rule.
std::optional<std::vector<std::string>> launcher_member_components(std::string_view name);

// Writes every file member of the archive below `stage`, in the order of
// its central directory; folder entries are passed over. Throws UpdateError
// "Arquivo inesperado no launcher recebido." for a member that breaks the
// rule, ZipError for an unreadable archive or member, and the file system's
// own failures.
void unpack_launcher(const std::filesystem::path& archive, const std::filesystem::path& stage);

}  // namespace pallion
