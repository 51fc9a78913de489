// A signed pack recipe as the launcher tests it against its manifest row,
// before any file is opened. A recipe that passes must describe the row's
// pack exactly: contiguous members that end where the tail begins, every
// loose file inside the installation.
#include <exception>

#include "engine/pack_recipe.hpp"
#include "engine/pack_recipe_check.hpp"
#include "engine/updater.hpp"
#include "fuzz_updater.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto input = pallion::fuzz::json_input(data, size);
  if (!input) return 0;
  const pallion::Json& recipe = *input;
  pallion::ReleaseRow row;
  row.path = "_internal/packs/resources.dat";
  // The row the recipe claims to describe, so that the fuzzer reaches the
  // member tests rather than stopping at "another version".
  row.sha256 = std::string(64, 'a');
  row.size = 4096;
  if (recipe.is_object()) {
    if (recipe.contains("sha256") && recipe["sha256"].is_string()) row.sha256 = recipe["sha256"];
    if (recipe.contains("size") && recipe["size"].is_number_unsigned()) row.size = recipe["size"];
  }
  pallion::CheckedRecipe checked;
  try {
    checked = pallion::check_recipe(pallion::fuzz::updater(), row, recipe);
  } catch (const std::exception&) {
    return 0;
  }
  // Each member's data follows its header, which follows the previous
  // member's data.
  std::uint64_t end = 0;
  for (const auto& member : checked.members) {
    if (member.offset != end + member.header.size()) __builtin_trap();
    end = member.offset + member.compressed_size;
    auto inside = member.loose.lexically_relative(pallion::fuzz::updater().root);
    if (inside.empty() || *inside.begin() == "..") __builtin_trap();
  }
  if (end + checked.tail.size() != row.size) __builtin_trap();
  return 0;
}
