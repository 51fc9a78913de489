// The publisher's recipe command and the recipes a release publishes for
// its resource packs.
#include <gtest/gtest.h>

#include <sstream>

#include "publish/commands.hpp"
#include "publish/envelope.hpp"
#include "publish_outcome.hpp"
#include "support/digest.hpp"
#include "support/json_text.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/test_pack.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;
using testbench::PackMember;

const std::vector<PackMember> MEMBERS = {{.name = "res/a.txt", .content = "alpha", .method = 0},
                                         {.name = "res/b.txt", .content = std::string(900, 'b')}};

class PackRecipes : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(publish({"keygen", "--out", key().string()}).code, 0);
    testbench::write_file_bytes(game() / "PLXClient.exe", "client");
    testbench::write_loose_files(game() / "_internal" / "data", MEMBERS);
  }
  fs::path key() const { return dir.path() / "release.pem"; }
  fs::path game() const { return dir.path() / "game"; }
  fs::path origin() const { return dir.path() / "origin"; }
  Outcome release() { return publish_first_release(key(), game(), origin()); }
  // `pack` put to both commands that sign recipes: a
  // release holding it, and the recipe command given it alone.
  struct BothCommands {
    Outcome released, recipe;
  };
  BothCommands release_and_recipe(const std::string& pack) {
    testbench::write_file_bytes(game() / "_internal" / "packs" / "res.dat", pack);
    testbench::write_file_bytes(dir.path() / "a.dat", pack);
    return {release(), publish({"recipe", "--pack", (dir.path() / "a.dat").string(), "--url",
                                "https://o.example/a.dat"})};
  }
  Json manifest() {
    return parse_json_text(
        open_envelope(testbench::read_file_text(origin() / "manifests" / "1-0.json")).payload);
  }
  TempFolder dir;
};

TEST_F(PackRecipes, RecipeCommandPrintsTheRecipe) {
  const fs::path pack = dir.path() / "a.dat";
  testbench::write_file_bytes(pack, testbench::make_pack(MEMBERS));
  Outcome made = publish({"recipe", "--pack", pack.string(), "--url", "https://o.example/a.dat"});
  ASSERT_EQ(made.code, 0) << made.err;
  Json recipe = parse_json_text(made.out);
  EXPECT_EQ(recipe["sha256"], digest(pack));
  EXPECT_EQ(recipe["url"], "https://o.example/a.dat");
  EXPECT_EQ(recipe["members"].size(), 2u);
}

TEST_F(PackRecipes, RecipeCommandRefusesAPackWithTheReason) {
  const fs::path pack = dir.path() / "a.dat";
  testbench::write_file_bytes(pack, testbench::make_pack(MEMBERS, {.data_descriptors = true}));
  Outcome made = publish({"recipe", "--pack", pack.string(), "--url", "https://o.example/a.dat"});
  EXPECT_EQ(made.code, 1);
  EXPECT_NE(made.err.find("data descriptor"), std::string::npos) << made.err;
  EXPECT_TRUE(made.out.empty());
}

TEST_F(PackRecipes, ReleaseSignsARecipeForEveryPackRow) {
  const std::string pack = testbench::make_pack(MEMBERS);
  testbench::write_file_bytes(game() / "_internal" / "packs" / "res.dat", pack);
  testbench::write_file_bytes(game() / "_internal" / "native" / "packs" / "n.dat", pack);
  testbench::write_file_bytes(game() / "_internal" / "data" / "other.dat", "no pack");
  Outcome made = release();
  ASSERT_EQ(made.code, 0) << made.err;
  std::map<std::string, Json> rows;
  const Json published = manifest();
  for (const Json& row : published["files"]) rows[row["path"]] = row;
  const std::string recipe_url = "https://o.example/updates/recipes/" + sha256_hex(pack) + ".json";
  EXPECT_EQ(rows["_internal/packs/res.dat"]["packPatch"], recipe_url);
  EXPECT_EQ(rows["_internal/native/packs/n.dat"]["packPatch"], recipe_url);
  EXPECT_FALSE(rows["_internal/data/other.dat"].contains("packPatch"));
  EXPECT_FALSE(rows["PLXClient.exe"].contains("packPatch"));

  Json recipe = parse_json_text(
      open_envelope(testbench::read_file_text(origin() / "recipes" / (sha256_hex(pack) + ".json")))
          .payload);
  EXPECT_EQ(recipe["url"], "https://o.example/updates/packs/" + sha256_hex(pack) + ".dat");
  EXPECT_EQ(testbench::read_file_text(origin() / "packs" / (sha256_hex(pack) + ".dat")), pack);
}

TEST_F(PackRecipes, ReleaseRefusesAPackThatCannotBeRebuilt) {
  testbench::write_file_bytes(game() / "_internal" / "packs" / "res.dat",
                              testbench::make_pack(MEMBERS, {.before_directory = "gap"}));
  Outcome made = release();
  EXPECT_EQ(made.code, 1);
  EXPECT_NE(made.err.find("_internal/packs/res.dat"), std::string::npos) << made.err;
  EXPECT_NE(made.err.find("central directory"), std::string::npos) << made.err;
  EXPECT_FALSE(fs::exists(origin() / "manifests"));
  EXPECT_FALSE(fs::exists(origin() / "launcher"));
}

// A launcher reads a signed recipe of at most 33554432 bytes. Many members
// with long names take a recipe past that; here a few members with large
// extra fields do, in a smaller pack. Signing it would fail every player's
// update as a document too large to read.
TEST_F(PackRecipes, PackWhoseSignedRecipeNoLauncherReadsIsRefused) {
  std::vector<PackMember> members;
  for (int i = 0; i < 330; ++i)
    members.push_back(
        {.name = "res/" + std::to_string(i), .method = 0, .extra = std::string(65000, 'x')});
  const auto [released, recipe] = release_and_recipe(testbench::make_pack(members));
  for (const Outcome& made : {released, recipe}) {
    EXPECT_EQ(made.code, 1);
    EXPECT_NE(made.err.find("at most 33554432"), std::string::npos) << made.err.substr(0, 300);
  }
  EXPECT_NE(released.err.find("_internal/packs/res.dat"), std::string::npos)
      << released.err.substr(0, 300);
  EXPECT_TRUE(recipe.out.empty());
  EXPECT_FALSE(fs::exists(origin())) << "the refused release wrote into the origin";
}

// Packs that the recipe format can describe, but whose members every
// launcher refuses: signing one would fail every player's update until the
// publisher signs another.
struct RefusedPack {
  std::vector<PackMember> members;
  std::string member, reason;
};

const RefusedPack REFUSED_PACKS[] = {
    {{{.name = "sfx/aux.ogg", .content = "noise"}}, "sfx/aux.ogg", "Nome reservado"},
    {{{.name = "./textures/a.png", .content = "png"}}, "./textures/a.png", "Caminho inválido"},
    {{{.name = "maps/12:00.txt", .content = "noon"}}, "maps/12:00.txt", "Nome de arquivo"},
    {{{.name = "res/A.txt", .content = "upper"}, {.name = "res/a.txt", .content = "lower"}},
     "res/a.txt",
     "same name, letter case aside"},
    {{{.name = "res/a.txt", .content = "one"}, {.name = "res/a.txt", .content = "two"}},
     "res/a.txt",
     "same name, letter case aside"},
};

TEST_F(PackRecipes, PacksEveryLauncherRefusesAreRefusedWithTheMemberAndWhy) {
  for (const RefusedPack& refused : REFUSED_PACKS) {
    SCOPED_TRACE(refused.member);
    const auto [released, recipe] = release_and_recipe(testbench::make_pack(refused.members));
    for (const Outcome& made : {released, recipe}) {
      EXPECT_EQ(made.code, 1);
      EXPECT_NE(made.err.find("\"" + refused.member + "\""), std::string::npos) << made.err;
      EXPECT_NE(made.err.find(refused.reason), std::string::npos) << made.err;
    }
    EXPECT_NE(released.err.find("_internal/packs/res.dat"), std::string::npos) << released.err;
    EXPECT_TRUE(recipe.out.empty());
    EXPECT_FALSE(fs::exists(origin())) << "the refused release wrote into the origin";
  }
}

}  // namespace
}  // namespace pallion::publish
