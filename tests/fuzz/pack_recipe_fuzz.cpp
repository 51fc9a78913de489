// A signed pack recipe as the launcher tests it against its manifest row,
// before any file is opened. A recipe that passes must describe the row's
// pack exactly: contiguous members that end where the tail begins, every
// loose file inside the installation.
#include <exception>

#include "engine/pack_recipe.hpp"
#include "engine/pack_recipe_check.hpp"
#include "engine/updater.hpp"
#include "fuzz_input.hpp"

namespace {

pallion::Updater& updater() {
  static pallion::Updater instance(
      pallion::fuzz::scratch() / "install",
      {.origin = "https://127.0.0.1/updates/", .key = std::string(32, '\x01')});
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pallion::Json recipe;
  try {
    recipe = pallion::parse_json_text(pallion::fuzz::bytes_of(data, size));
  } catch (const std::exception&) {
    return 0;
  }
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
    checked = pallion::check_recipe(updater(), row, recipe);
  } catch (const std::exception&) {
    return 0;
  }
  // Each member's data follows its header, which follows the previous
  // member's data.
  std::uint64_t end = 0;
  for (const auto& member : checked.members) {
    if (member.offset != end + member.header.size()) __builtin_trap();
    end = member.offset + member.compressed_size;
    auto inside = member.loose.lexically_relative(updater().root);
    if (inside.empty() || *inside.begin() == "..") __builtin_trap();
  }
  if (end + checked.tail.size() != row.size) __builtin_trap();
  return 0;
}
