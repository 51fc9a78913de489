#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "publish/game_files.hpp"
#include "publish/origin_placement.hpp"
#include "publish/signing_key.hpp"
#include "support/json_text.hpp"

// The release's resource packs as the launcher rebuilds them: each pack is
// published verbatim, so that its members are byte ranges of one file, and
// described by a signed recipe. Names are content digests, so a pack that
// did not change between releases is stored once.
namespace pallion::publish {

// The recipe of the pack file `pack` under the address `url`, tested as every
// launcher tests it, its member names included, with `manifest_name` the
// pack's name in the release. A pack that no recipe can describe, or whose
// recipe every launcher would refuse (for one of its members, or as a
// signed document larger than a launcher reads), is refused with a
// PublishError that names `shown` and, for a member, the member and the
// reason.
Json checked_pack_recipe(const std::filesystem::path& pack, const std::string& url,
                         const std::string& manifest_name, const std::string& shown);

// Publishes every resource pack among `files` (a ".dat" under
// "_internal/packs/" or "_internal/native/packs/") under origin_dir with its
// signed recipe: file name -> the recipe's address, the row's "packPatch".
// Every recipe is made and tested before anything is written; the packs go
// through `placement`.
std::map<std::string, std::string> publish_pack_recipes(const std::vector<GameFile>& files,
                                                        const std::filesystem::path& origin_dir,
                                                        const std::string& origin_url,
                                                        const SigningKey& key,
                                                        OriginPlacement& placement);

}  // namespace pallion::publish
