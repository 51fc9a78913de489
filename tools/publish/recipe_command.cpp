#include "publish/commands.hpp"
#include "publish/pack_recipes.hpp"

namespace pallion::publish {

// Prints the recipe of one pack as compact JSON, ready to be signed. The
// pack's place in the release is not known here; its member names are
// tested as those of a pack under "_internal/packs/".
int recipe_command(const CommandLine& options, std::ostream& out) {
  const std::string pack = options.required("pack");
  out << compact_json(
             checked_pack_recipe(pack, options.required("url"), "_internal/packs/pack.dat", pack))
      << "\n";
  return 0;
}

}  // namespace pallion::publish
