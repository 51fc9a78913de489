#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "publish/game_files.hpp"
#include "publish/signing_key.hpp"

// The release's resource packs as the launcher rebuilds them: each pack is
// published verbatim, so that its members are byte ranges of one file, and
// described by a signed recipe. Names are content digests, so a pack that
// did not change between releases is stored once.
namespace pallion::publish {

// Publishes the pack `file` under origin_dir and gives the address of its
// signed recipe, the row's "packPatch". A pack that no recipe can describe
// is refused with a PublishError that names it and says why.
std::string publish_pack_recipe(const GameFile& file, const std::filesystem::path& origin_dir,
                                const std::string& origin_url, const SigningKey& key);

// publish_pack_recipe for every resource pack among `files` (a ".dat" under
// "_internal/packs/" or "_internal/native/packs/"): file name -> "packPatch".
std::map<std::string, std::string> publish_pack_recipes(const std::vector<GameFile>& files,
                                                        const std::filesystem::path& origin_dir,
                                                        const std::string& origin_url,
                                                        const SigningKey& key);

}  // namespace pallion::publish
