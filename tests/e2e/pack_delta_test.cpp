// The packaged launcher rebuilding a changed resource pack against nginx:
// only the members found neither in the old pack nor among the loose files
// are fetched, each as one byte range of the published pack.
#include <gtest/gtest.h>

#include <filesystem>

#include "launcher_package.hpp"
#include "support/base64.hpp"
#include "support/digest.hpp"
#include "support/durable_file.hpp"
#include "support/json_text.hpp"
#include "support/test_pack.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

constexpr const char* PACK = "_internal/packs/resources.dat";

class PackDelta : public testing::Test {
 protected:
  void SetUp() override {
    scene.make_sample_game();
    scene.write_resource_pack(members);
    scene.publish_release("1-0", 1);
    nginx = &scene.serve();
    update();
    ASSERT_EQ(read_file_text(scene.install() / PACK), read_file_text(scene.game() / PACK));
  }
  void update() {
    ProcessResult run = scene.launcher({"--no-launch", "--install-dir", scene.install().string()});
    ASSERT_EQ(run.exit_code, 0) << run.err << read_file_text(scene.work() / "last-error.json");
  }
  // Publishes the game as a later release and forgets what nginx served.
  void publish_next(const std::string& version = "1-1", int sequence = 2,
                    const std::string& rows = "objects") {
    scene.publish({"release", "--key", PALLION_TEST_KEY_PEM, "--game", scene.game().string(),
                   "--version", version, "--sequence", std::to_string(sequence), "--origin-url",
                   scene.origin_url(), "--out", scene.origin_dir().string(), "--rows", rows});
    nginx->clear_log();
  }
  // The signed recipe of the game's current pack, as the origin serves it.
  Json published_recipe() const {
    const std::string sha = digest(scene.game() / PACK);
    Json envelope =
        parse_json_text(read_file_text(scene.origin_dir() / "recipes" / (sha + ".json")));
    return parse_json_text(base64_decode(envelope["payload"].get<std::string>()));
  }
  std::vector<std::string> expected_ranges(const std::vector<int>& indexes) const {
    Json recipe = published_recipe();
    std::vector<std::string> ranges;
    for (int i : indexes) {
      const Json& m = recipe["members"][i];
      const auto offset = m["offset"].get<std::uint64_t>();
      ranges.push_back("bytes=" + std::to_string(offset) + "-" +
                       std::to_string(offset + m["compressedSize"].get<std::uint64_t>() - 1));
    }
    return ranges;
  }
  // The Range of every request for a published pack.
  std::vector<std::string> pack_ranges() const {
    std::vector<std::string> ranges;
    for (const auto& r : nginx->served())
      if (r.uri.starts_with("/updates/packs/")) ranges.push_back(r.range);
    return ranges;
  }
  std::uint64_t pack_bytes_served() const {
    std::uint64_t bytes = 0;
    for (const auto& r : nginx->served())
      if (r.uri.starts_with("/updates/packs/")) bytes += r.body_bytes;
    return bytes;
  }
  void expect_pack_rebuilt() {
    EXPECT_EQ(digest(scene.install() / PACK), digest(scene.game() / PACK));
    EXPECT_EQ(parse_json_text(read_file_text(scene.work() / "last-result.json"))["version"], "1-1");
    for (const auto& e : fs::directory_iterator(scene.work()))
      EXPECT_FALSE(e.path().string().ends_with(".member.part")) << e.path();
  }

  LauncherScene scene;
  NginxOrigin* nginx = nullptr;
  std::vector<PackMember> members = sample_members(100, 6000, 11);
};

TEST_F(PackDelta, TwoPercentChanged_OnlyThoseMembersRangesAreFetched) {
  members[10].content.replace(0, 6, "edited");
  members[60].content += " and more";
  scene.write_resource_pack(members);
  publish_next();
  update();
  expect_pack_rebuilt();
  EXPECT_EQ(pack_ranges(), expected_ranges({10, 60}));
  Json recipe = published_recipe();
  EXPECT_EQ(pack_bytes_served(), recipe["members"][10]["compressedSize"].get<std::uint64_t>() +
                                     recipe["members"][60]["compressedSize"].get<std::uint64_t>());
}

TEST_F(PackDelta, UnchangedMembersUnderANewDirectory_DownloadNothing) {
  scene.write_resource_pack(members, {.comment = "second edition"});
  publish_next();
  update();
  expect_pack_rebuilt();
  std::vector<std::string> uris;
  for (const auto& r : nginx->served()) uris.push_back(r.uri);
  ASSERT_EQ(uris.size(), 3u);  // head, manifest, recipe
  EXPECT_TRUE(uris[2].starts_with("/updates/recipes/")) << uris[2];
}

// nginx sends the publisher's gzip copy of each document in its place, and
// the launcher takes it: the documents cost only the copies' bytes.
TEST_F(PackDelta, TheDocumentsTravelAsTheirGzipCopies) {
  members[10].content.replace(0, 6, "edited");
  scene.write_resource_pack(members);
  publish_next();
  update();
  expect_pack_rebuilt();
  std::size_t documents = 0;
  for (const auto& r : nginx->served()) {
    if (!r.uri.ends_with(".json")) continue;
    SCOPED_TRACE(r.uri);
    ++documents;
    const fs::path file = scene.origin_dir() / r.uri.substr(std::string("/updates/").size());
    fs::path copy = file;
    copy += ".gz";
    EXPECT_EQ(r.body_bytes, fs::file_size(copy));
    EXPECT_LT(r.body_bytes, fs::file_size(file));
  }
  EXPECT_EQ(documents, 3u);  // head, manifest, recipe
}

// A damaged old pack is rebuilt from the loose files; a missing one too,
// when the release gives the pack as a byte range of its archive (an object
// row would simply fetch the new pack whole).
TEST_F(PackDelta, MissingOrNonZipOldPack_LooseFilesAndRanges) {
  members[3].content += "!";
  scene.write_resource_pack(members);
  write_file(scene.install() / PACK, "overwritten by something that is no zip archive");
  publish_next();
  update();
  expect_pack_rebuilt();
  EXPECT_EQ(pack_ranges(), expected_ranges({3}));

  fs::remove(scene.install() / PACK);
  members[4].content += "!";
  scene.write_resource_pack(members);
  publish_next("1-2", 3, "ranges");
  update();
  EXPECT_EQ(digest(scene.install() / PACK), digest(scene.game() / PACK));
  EXPECT_EQ(pack_ranges(), expected_ranges({4}));
}

TEST_F(PackDelta, ALooseFileThatRecompressesDifferentlyIsDownloaded) {
  members[7].level = 9;  // the same content, deflated by another tool
  ASSERT_NE(stored_data(members[7]), raw_deflate_bytes(members[7].content));
  scene.write_resource_pack(members);
  write_file(scene.install() / PACK, "no zip");
  publish_next();
  update();
  expect_pack_rebuilt();
  EXPECT_EQ(pack_ranges(), expected_ranges({7}));
}

}  // namespace
}  // namespace pallion::testbench
