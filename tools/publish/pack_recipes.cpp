/*
 * Turns each resource pack of a release into a verbatim copy in the origin folder and a signed
 * recipe for rebuilding it. checked_pack_recipe builds the recipe, holds it to the size limit and
 * runs the launcher's tests on it, reporting a refused list, member or name as a PublishError.
 * publish_pack_recipes does this for the whole list first, keeping the sealed texts in memory, and
 * only then copies packs and writes recipes, so a refused pack leaves the folder as it was.
 */
#include "publish/pack_recipes.hpp"

#include "engine/name_rules.hpp"
#include "engine/pack_recipe.hpp"
#include "engine/pack_recipe_builder.hpp"
#include "engine/pack_recipe_check.hpp"
#include "engine/updater.hpp"
#include "platform/file_copy.hpp"
#include "publish/envelope.hpp"
#include "publish/publish_error.hpp"
#include "publish/signed_document.hpp"
#include "support/digest.hpp"
#include "support/zip_reader.hpp"

namespace pallion::publish {

namespace fs = std::filesystem;

namespace {

// Copies the pack into place unless an identical one is there already; a
// file of the pack's name that holds other bytes is replaced, not trusted.
void place_pack(const fs::path& source, const fs::path& target, const std::string& sha,
                OriginPlacement& placement) {
  // The placement makes the same check, but asking here first saves copying a pack that is already
  // there.
  if (holds_bytes(target, sha)) return;
  fs::create_directories(target.parent_path());
  // The placement renames or removes the file it is given, so it gets a copy and the game's own
  // pack stays put. The copy lies beside the target, which keeps the rename within one folder.
  fs::path scratch = target;
  scratch += ".tmp";
  platform::copy_file_replacing(source, scratch);
  placement.place(scratch, target, sha);
}

// Why a launcher refuses a member, for the publisher, by the word its test
// gives.
std::string reason_for(const RecipeError& error) {
  static const std::map<std::string, std::string> reasons = {
      {"duplicate", "another member has the same name, letter case aside"},
      {"header", "its local header is malformed"},
      {"format", "its local header does not match it"},
      {"size", "its sizes are not whole numbers"},
      {"range", "its data or size is out of range"},
      {"tail", "the central directory does not end the pack"},
  };
  // A word missing from the table is shown as it is, so a new test still gives a usable message.
  auto found = reasons.find(error.reason());
  return found != reasons.end() ? found->second : error.reason();
}

// The launcher's own tests of a fetched recipe (pack_recipe_check.hpp),
// every member name through the name rules of the desktop layout: a recipe
// that fails them here would fail every player's update until republished.
void test_as_launcher(const Json& recipe, const std::string& manifest_name,
                      const std::string& shown) {
  // No manifest row exists yet at this point, so the tests get one made from the recipe's own
  // digest and size.
  ReleaseRow row{.path = manifest_name,
                 .sha256 = recipe.at("sha256").get<std::string>(),
                 .size = recipe.at("size").get<std::uint64_t>()};
  const Json& members = recipe.at("members");
  try {
    RecipeMemberTests::check_list(&members);
  } catch (const UpdateError& e) {
    throw PublishError(shown + ": every launcher refuses this pack: " + e.what());
  }
  RecipeMemberTests tests(row, [](const std::string& name) { return fs::path(relative(name)); });
  for (const Json& member : members) {
    // Read before the tests run, so that both messages below can name the member.
    const std::string name = member.at("name").get<std::string>();
    try {
      tests.prepare(member);
    } catch (const RecipeError& e) {
      throw PublishError(shown + ": member \"" + name +
                         "\": every launcher refuses it: " + reason_for(e));
    } catch (const UpdateError& e) {
      throw PublishError(shown + ": member \"" + name +
                         "\": every launcher refuses its name: " + e.what());
    }
  }
  tests.finish(&recipe.at("tail"));
}

}  // namespace

Json checked_pack_recipe(const fs::path& pack, const std::string& url,
                         const std::string& manifest_name, const std::string& shown) {
  Json recipe;
  try {
    recipe = build_recipe(pack, url);
  } catch (const PackRequirementError& e) {
    throw PublishError(shown + ": the launcher cannot rebuild this pack: " + e.what());
  } catch (const ZipError& e) {
    throw PublishError(shown + ": not a ZIP archive: " + e.what());
  }
  // Measured on the same compact text that publish_pack_recipes seals, so the two must keep using
  // one form.
  check_sealed_size(compact_json(recipe).size(), static_cast<std::size_t>(Updater::DEFAULT_LIMIT),
                    shown + "'s recipe");
  test_as_launcher(recipe, manifest_name, shown);
  return recipe;
}

std::map<std::string, std::string> publish_pack_recipes(const std::vector<GameFile>& files,
                                                        const fs::path& origin_dir,
                                                        const std::string& origin_url,
                                                        const SigningKey& key,
                                                        OriginPlacement& placement) {
  struct Made {
    // Points into the caller's list, which must stay unchanged until the second loop is done.
    const GameFile* file;
    std::string sha;
    std::string sealed;
  };
  std::vector<Made> made;
  for (const GameFile& file : files) {
    if (!is_resource_pack(file.name)) continue;
    const std::string sha = digest(file.source);
    // Packs with equal bytes get the same address, and so share one pack file and one recipe name.
    const std::string url = origin_url + "packs/" + sha + ".dat";
    // Checked against the launchers' limit for signed recipes too.
    const Json recipe = checked_pack_recipe(file.source, url, file.name, file.name);
    made.push_back({&file, sha, seal(compact_json(recipe), key)});
  }
  std::map<std::string, std::string> patches;
  for (const Made& pack : made) {
    // The pack goes in before its recipe, so a copy that fails leaves no new recipe naming a
    // missing pack.
    place_pack(pack.file->source, origin_dir / ("packs/" + pack.sha + ".dat"), pack.sha, placement);
    const std::string recipe_name = "recipes/" + pack.sha + ".json";
    write_signed_document(origin_dir / recipe_name, pack.sealed);
    patches[pack.file->name] = origin_url + recipe_name;
  }
  return patches;
}

}  // namespace pallion::publish
