#include "publish/pack_recipes.hpp"

#include "engine/pack_recipe.hpp"
#include "engine/pack_recipe_builder.hpp"
#include "platform/file_copy.hpp"
#include "publish/envelope.hpp"
#include "publish/publish_error.hpp"
#include "support/digest.hpp"
#include "support/durable_file.hpp"
#include "support/zip_reader.hpp"

namespace pallion::publish {

namespace fs = std::filesystem;

namespace {

// Copies the pack into place unless an identical one is there already.
void place_pack(const fs::path& source, const fs::path& target) {
  if (fs::exists(target)) return;
  fs::create_directories(target.parent_path());
  fs::path scratch = target;
  scratch += ".tmp";
  platform::copy_file_replacing(source, scratch);
  fs::rename(scratch, target);
}

}  // namespace

std::string publish_pack_recipe(const GameFile& file, const fs::path& origin_dir,
                                const std::string& origin_url, const SigningKey& key) {
  const std::string sha = digest(file.source);
  const std::string pack_name = "packs/" + sha + ".dat";
  Json recipe;
  try {
    recipe = build_recipe(file.source, origin_url + pack_name);
  } catch (const PackRequirementError& e) {
    throw PublishError(file.name + ": the launcher cannot rebuild this pack: " + e.what());
  } catch (const ZipError& e) {
    throw PublishError(file.name + ": not a ZIP archive: " + e.what());
  }
  place_pack(file.source, origin_dir / pack_name);
  const std::string recipe_name = "recipes/" + sha + ".json";
  fs::create_directories((origin_dir / recipe_name).parent_path());
  atomic_write(origin_dir / recipe_name, seal(compact_json(recipe), key));
  return origin_url + recipe_name;
}

std::map<std::string, std::string> publish_pack_recipes(const std::vector<GameFile>& files,
                                                        const fs::path& origin_dir,
                                                        const std::string& origin_url,
                                                        const SigningKey& key) {
  std::map<std::string, std::string> patches;
  for (const GameFile& file : files)
    if (is_resource_pack(file.name))
      patches[file.name] = publish_pack_recipe(file, origin_dir, origin_url, key);
  return patches;
}

}  // namespace pallion::publish
