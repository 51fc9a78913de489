#include "engine/pack_recipe_builder.hpp"
#include "publish/commands.hpp"
#include "publish/publish_error.hpp"
#include "support/zip_reader.hpp"

namespace pallion::publish {

// Prints the recipe of one pack as compact JSON, ready to be signed.
int recipe_command(const CommandLine& options, std::ostream& out) {
  const std::string pack = options.required("pack");
  try {
    out << compact_json(build_recipe(pack, options.required("url"))) << "\n";
  } catch (const PackRequirementError& e) {
    throw PublishError(pack + ": the launcher cannot rebuild this pack: " + e.what());
  } catch (const ZipError& e) {
    throw PublishError(pack + ": not a ZIP archive: " + e.what());
  }
  return 0;
}

}  // namespace pallion::publish
