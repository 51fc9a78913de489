#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/release_manifest.hpp"
#include "engine/update_error.hpp"
#include "engine/updater.hpp"

// The launcher's tests of a signed pack recipe against the pack's manifest
// row, all made before any file is opened: a recipe that passes describes a
// file of exactly the row's size, member after member, with every loose file
// under the installation's resource folder. Runs on the update run's worker
// thread.
namespace pallion {

// A member or the tail of a recipe failed a test. The message is the one
// the player sees; `reason` names the test for diagnostics and tests.
class RecipeError : public UpdateError {
 public:
  explicit RecipeError(std::string reason)
      : UpdateError("Receita de recursos inválida."), reason_(std::move(reason)) {}
  const std::string& reason() const { return reason_; }

 private:
  std::string reason_;
};

// A member that passed every test, with its decoded local header and the
// checked path of its loose installed file.
struct PreparedMember {
  std::string name;
  std::string header;
  int method = 0;
  std::uint64_t offset = 0;
  std::uint64_t compressed_size = 0;
  std::string compressed_sha256;
  std::uint64_t size = 0;
  std::filesystem::path loose;
};

struct CheckedRecipe {
  std::string url;
  std::vector<PreparedMember> members;
  std::string tail;
};

// The tests of a recipe's member list and tail against the pack's row, which
// need no installation: the launcher runs them on every recipe it fetches,
// and the publisher on every recipe it signs, so that it never signs one that
// every launcher refuses. `loose_path` turns a loose file's name in manifest
// form into its path, applying the path rules (whose messages it throws).
class RecipeMemberTests {
 public:
  using LoosePath = std::function<std::filesystem::path(const std::string&)>;

  RecipeMemberTests(const ReleaseRow& row, LoosePath loose_path);

  // Throws UpdateError "Lista de recursos inválida." unless `members` is a
  // JSON array of 1 to 100000 elements.
  static void check_list(const Json* members);
  // Tests the next member against the end of the one before; throws
  // RecipeError or the path rules' failure.
  PreparedMember prepare(const Json& member);
  // Tests the tail after the last member and gives its decoded bytes.
  std::string finish(const Json* tail) const;

 private:
  void place(const Json& member, PreparedMember& prepared);

  const ReleaseRow& row_;
  LoosePath loose_path_;
  std::string root_;
  std::unordered_set<std::string> folded_names_;
  std::uint64_t end_ = 0;
};

// The folder whose loose files mirror the members of the pack at `pack_path`:
// "_internal/native/" for native packs, else "_internal/data/".
std::string resource_root(const std::string& pack_path);

// Checks a fetched recipe for `row`. Throws UpdateError "Receita de recursos
// de outra versão." for another pack's recipe, the address rules' messages
// for a "url" outside the update origin, "Lista de recursos inválida." for
// no members or too many, RecipeError for a member or tail that fails a test,
// the path rules' messages for a name that makes no safe loose path, and
// MalformedDocument for a recipe without a text "url".
CheckedRecipe check_recipe(const Updater& updater, const ReleaseRow& row, const Json& recipe);

}  // namespace pallion
