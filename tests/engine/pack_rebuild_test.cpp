// Rebuilding a resource pack byte for byte from its signed recipe against
// the workbench origin: which source gives each member, what is fetched,
// and what every failure leaves behind.
#include "engine/pack_rebuild.hpp"

#include <gtest/gtest.h>

#include "engine/unpack.hpp"
#include "engine/update_error.hpp"
#include "engine/update_run.hpp"
#include "pack_scene.hpp"
#include "support/base64.hpp"
#include "support/digest.hpp"
#include "support/run_process.hpp"
#include "support/test_files.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using fixture::PackScene;
using testbench::PackMember;

// Builds the expected Range headers in the order of the indexes. Tests compare this list with the
// recorded requests as whole vectors, so a missing, extra or reordered request fails as well as a
// wrong range.
std::vector<std::string> ranges_of(const Json& recipe, const std::vector<int>& indexes) {
  std::vector<std::string> ranges;
  for (int i : indexes) ranges.push_back(PackScene::range_of(recipe["members"][i]));
  return ranges;
}

class PackRebuild : public ::testing::Test {
 protected:
  // A finished rebuild has to match the published pack byte for byte and also clean up after
  // itself. A leftover temporary or member cache file counts as a failure even when the target is
  // right.
  void expect_rebuilt() {
    EXPECT_EQ(testbench::read_file_text(scene.target()), scene.published_pack());
    EXPECT_TRUE(scene.temporary_files().empty());
    EXPECT_TRUE(scene.cache_files().empty());
  }
  PackScene scene;
  // GoogleTest creates a new fixture object for each test, so a test may edit this list in place
  // without affecting the others.
  std::vector<PackMember> members = testbench::sample_members(100, 3000, 1);
};

TEST_F(PackRebuild, UnchangedMembersUnderANewDirectory_NothingIsDownloaded) {
  scene.install_old_pack(testbench::make_pack(members));
  // The new comment changes the end of the pack and so its digest, while the stored data of the
  // members stays as it was. The old pack cannot pass for the new one, yet it can supply the
  // members.
  ReleaseRow row = scene.publish(members, {.comment = "second edition"});
  scene.rebuild(row);
  expect_rebuilt();
  EXPECT_TRUE(scene.pack_ranges().empty());
}

TEST_F(PackRebuild, TwoChangedMembers_OnlyTheirRangesAreFetched) {
  scene.install_old_pack(testbench::make_pack(members));
  members[17].content[5] = '#';
  // The first edit keeps the content length and this one adds four characters, which can move the
  // members behind 80 to other offsets. They must still be found in the old pack, so an offset
  // from the new recipe is no guide to where the old pack holds them.
  members[80].content += "more";
  ReleaseRow row = scene.publish(members);
  scene.rebuild(row);
  expect_rebuilt();
  EXPECT_EQ(scene.pack_ranges(), ranges_of(scene.recipe(), {17, 80}));
}

TEST_F(PackRebuild, MissingOrDamagedOldPack_LooseFilesThenRanges) {
  const std::vector<std::string> old_packs = {"", "this is no zip archive", "PK\x03\x04 cut"};
  for (const std::string& old : old_packs) {
    // A new scene for each old pack keeps the request list and the stage free of what the previous
    // pass left there.
    PackScene fresh;
    if (!old.empty()) fresh.install_old_pack(old);
    // Members 0 to 89 have loose files and 90 to 99 have no usable local source, so exactly ten
    // ranges are expected whichever way the old pack is unusable.
    std::vector<PackMember> loose(members.begin(), members.begin() + 90);
    fresh.install_loose(loose);
    ReleaseRow row = fresh.publish(members);
    fresh.rebuild(row);
    EXPECT_EQ(testbench::read_file_text(fresh.target()), fresh.published_pack()) << old;
    std::vector<int> missing;
    for (int i = 90; i < 100; ++i) missing.push_back(i);
    EXPECT_EQ(fresh.pack_ranges(), ranges_of(fresh.recipe(), missing)) << old;
  }
}

// An old pack that the player's disk or tools changed in place: a flipped
// byte in one member's data, another member's local header claiming a
// longer name. Only those members are fetched; the rest still come from it.
TEST_F(PackRebuild, OldPackDamagedInPlace_OnlyTheDamagedMembersAreFetched) {
  ReleaseRow row = scene.publish(members, {.comment = "2"});
  const Json& recipe = scene.recipe()["members"];
  // This pack differs from the published one in its comment, which sits at the very end of a ZIP
  // file. The member offsets are therefore the same in both, and the recipe's offsets can be used
  // to find the bytes to damage.
  std::string old = testbench::make_pack(members);
  const auto data_of_5 = recipe[5]["offset"].get<std::size_t>();
  // Flipping one bit leaves the length and the layout intact, so the damage shows in the data
  // itself and not in any size or offset.
  old[data_of_5] = static_cast<char>(old[data_of_5] ^ 0x20);
  // A recipe offset points at a member's data. The local header with its name ends right there, so
  // subtracting the decoded header's length gives where the header starts.
  const auto header_of_7 = recipe[7]["offset"].get<std::size_t>() -
                           base64_decode(recipe[7]["header"].get<std::string>()).size();
  // Byte 26 of a local header is the low byte of the name length. Raising it by one makes the data
  // seem to start one byte too late, while the central directory still describes the member
  // correctly.
  old[header_of_7 + 26] = static_cast<char>(old[header_of_7 + 26] + 1);
  scene.install_old_pack(old);
  scene.rebuild(row);
  expect_rebuilt();
  EXPECT_EQ(scene.pack_ranges(), ranges_of(scene.recipe(), {5, 7}));
}

// Loose files of the right length whose bytes do not make the member's
// stored data: a foreign deflate level, and a stored member edited in place.
TEST_F(PackRebuild, LooseFilesThatDoNotReproduceTheDataFallThroughToADownload) {
  // The loose file will hold the right content, but deflating it again at the level used for
  // rebuilding gives other bytes than level 9 did, so it cannot supply the stored data.
  members[3].level = 9;
  members[4].method = 0;
  std::vector<PackMember> loose = members;
  // The copy was taken after member 4 became a stored member, and this edit touches the copy
  // alone. The installed file keeps its length but differs in its first byte from what is
  // published.
  loose[4].content[0] = '!';
  scene.install_loose(loose);
  ReleaseRow row = scene.publish(members);
  // Guards the premise of the test: if level 9 happened to give the same bytes as the normal
  // deflate, member 3 would be rebuilt locally and the expected download would make no sense.
  ASSERT_NE(testbench::stored_data(members[3]), testbench::raw_deflate_bytes(members[3].content));
  scene.rebuild(row);
  expect_rebuilt();
  EXPECT_EQ(scene.pack_ranges(), ranges_of(scene.recipe(), {3, 4}));
}

TEST_F(PackRebuild, EmptyMembers_FromTheOldPackOrAnEmptyCacheFileWithoutARequest) {
  std::vector<PackMember> small = {{.name = "res/empty", .content = "", .method = 0},
                                   {.name = "res/a", .content = "abc", .method = 0}};
  scene.install_old_pack(testbench::make_pack(small));
  ReleaseRow row = scene.publish(small, {.comment = "2"});
  scene.rebuild(row);
  expect_rebuilt();

  // With nothing installed, the empty member has no local source, and no request can ask for it
  // either. Its data would start at 30 + 13 = 43, and since a byte range includes its last byte,
  // the range would have to read 43-42.
  PackScene without_old;
  row = without_old.publish({{.name = "res/new-empty", .content = "", .method = 0}});
  without_old.rebuild(row);
  EXPECT_EQ(testbench::read_file_text(without_old.target()), without_old.published_pack());
  EXPECT_TRUE(without_old.pack_ranges().empty());
}

TEST_F(PackRebuild, ProgressEveryHundredMembers) {
  auto many = testbench::sample_members(250, 10, 2);
  scene.install_loose(many);
  ReleaseRow row = scene.publish(many);
  scene.rebuild(row);
  // Progress is reported for the first member and then after each further hundred, counting from
  // 1. With 250 members that gives 1, 101 and 201, and no closing call for 250.
  std::vector<std::int64_t> done;
  for (const auto& call : scene.progress()) {
    EXPECT_EQ(call.message, "Reaproveitando recursos instalados…");
    EXPECT_EQ(call.total, 250);
    done.push_back(call.done);
  }
  EXPECT_EQ(done, (std::vector<std::int64_t>{1, 101, 201}));
}

TEST_F(PackRebuild, PackTakesLooseFilesFromItsOwnResourceFolder) {
  for (const char* path : {"_internal/native/packs/n.dat", "_internal/packs/d.dat"}) {
    PackScene scene_of(path);
    scene_of.install_loose(members);
    ReleaseRow row = scene_of.publish(members);
    scene_of.rebuild(row);
    EXPECT_EQ(testbench::read_file_text(scene_of.target()), scene_of.published_pack()) << path;
    EXPECT_TRUE(scene_of.pack_ranges().empty()) << path;
  }
  // The loose files are put by hand into the folder that serves _internal/packs, while the pack
  // lies under _internal/native. Its single member must then be downloaded, which gives the one
  // expected range.
  PackScene crossed("_internal/native/packs/n.dat");
  testbench::write_loose_files(crossed.install() / "_internal/data", members);
  ReleaseRow row = crossed.publish({members[0]});
  crossed.rebuild(row);
  EXPECT_EQ(crossed.pack_ranges().size(), 1u) << "loose files of _internal/data/ were used";
}

TEST_F(PackRebuild, CacheFileOfAnEarlierRun_UsedWhenRightFetchedAgainWhenWrong) {
  ReleaseRow row = scene.publish({members[0], members[1]});
  const Json& m = scene.recipe()["members"];
  // A member's cache file is named after the digest of its stored data, not after the member, so a
  // later run finds it again from the recipe.
  const fs::path right =
      scene.updater().work / (m[0]["compressedSha256"].get<std::string>() + ".member.part");
  const fs::path wrong =
      scene.updater().work / (m[1]["compressedSha256"].get<std::string>() + ".member.part");
  testbench::write_file_bytes(right, testbench::stored_data(members[0]));
  // The wrong file has the full expected length, so it cannot be taken for a partial download to
  // resume. Its digest has to reject it, and the whole member is then requested from its first
  // byte.
  testbench::write_file_bytes(wrong, std::string(m[1]["compressedSize"].get<std::size_t>(), 'x'));
  scene.rebuild(row);
  expect_rebuilt();
  EXPECT_EQ(scene.pack_ranges(), ranges_of(scene.recipe(), {1}));
}

// Members of the same stored data share one cache file: the second is
// copied from what the first one's download brought.
TEST_F(PackRebuild, MembersWithTheSameDataAreFetchedOnce) {
  std::vector<PackMember> twins = {members[0], members[1], members[0]};
  // The new name avoids a duplicate entry, while content and method stay equal to member 0, and so
  // does the digest that names the cache file. That file must outlive its first use, or member 2
  // would need a third request.
  twins[2].name = "res/copy-of-first.bin";
  ReleaseRow row = scene.publish(twins);
  scene.rebuild(row);
  expect_rebuilt();
  EXPECT_EQ(scene.pack_ranges(), ranges_of(scene.recipe(), {0, 1}));
}

class InterruptedRebuild : public PackRebuild {
 protected:
  void SetUp() override {
    // One stored member of random bytes with no installed source forces a download. Being stored,
    // it takes exactly 700000 bytes in the pack, so the tests can compute its ranges directly.
    row = scene.publish(
        {{.name = "res/big", .content = testbench::random_bytes(700000, 3), .method = 0}});
  }
  // Runs a rebuild that must fail with the given message, checks that neither target nor temporary
  // file remains, and returns how many bytes the member's cache file holds. Without exactly one
  // cache file it records a failure and returns 0 instead of indexing the list.
  std::uint64_t kept_after_failure(const std::string& expected) {
    EXPECT_EQ(scene.failure(row), expected);
    EXPECT_FALSE(fs::exists(scene.target()));
    EXPECT_TRUE(scene.temporary_files().empty());
    if (scene.cache_files().size() != 1u) {
      ADD_FAILURE() << "no member cache file kept";
      return 0;
    }
    return fs::file_size(scene.updater().work / scene.cache_files()[0]);
  }
  // The next run asks only for the rest of the member.
  void expect_resumed_from(std::uint64_t kept) {
    // The second run must start clean: a remaining fault or cancel flag would stop it again, and
    // the first run's requests would mix with the ranges compared below.
    scene.origin().clear_faults();
    scene.origin().clear_requests();
    scene.updater().cancel->clear();
    scene.rebuild(row);
    expect_rebuilt();
    // The range starts where the kept bytes end and runs to the member's last byte, inclusive. The
    // name res/big puts the data at 30 + 7 = 37, so 300000 kept bytes give bytes=300037-700036.
    const std::uint64_t data = scene.recipe()["members"][0]["offset"].get<std::uint64_t>();
    EXPECT_EQ(scene.pack_ranges(),
              (std::vector<std::string>{"bytes=" + std::to_string(data + kept) + "-" +
                                        std::to_string(data + 700000 - 1)}));
  }
  ReleaseRow row;
};

TEST_F(InterruptedRebuild, CancelKeepsTheCacheFileAndTheNextRunResumesIt) {
  // Waiting for a download message with a count above zero makes the cancel arrive when some bytes
  // are there, so there is something to keep and resume.
  scene.on_progress = [this](const fixture::ProgressCall& call) {
    if (call.message.starts_with("Baixando recursos alterados (1/1)") && call.done > 0)
      scene.updater().cancel->set();
  };
  const std::uint64_t kept = kept_after_failure(Cancelled::MESSAGE);
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, 700000u);
  // The callback has to go before the resumed run, whose own download messages would otherwise set
  // the cancel flag again.
  scene.on_progress = nullptr;
  expect_resumed_from(kept);
}

TEST_F(InterruptedRebuild, DroppedConnectionKeepsWhatArrived) {
  // The fault stays in force for repeated requests until it is cleared, so each retry also loses
  // its connection after another 100000 bytes.
  scene.origin().fault("/updates/packs/new.dat", {.cut_after = 100000});
  const std::uint64_t kept =
      kept_after_failure("A conexão caiu durante o download. Tente novamente para continuar.");
  EXPECT_EQ(kept, 300000u);  // three attempts, each resuming the last
  expect_resumed_from(kept);
}

// A cancel while members come from the installation alone: the next
// member stops the rebuild, and nothing of it is left in the stage.
TEST_F(PackRebuild, CancelBetweenLocalMembers_LeavesNoTargetAndNoTemporaryFile) {
  auto many = testbench::sample_members(250, 10, 2);
  scene.install_old_pack(testbench::make_pack(many));
  ReleaseRow row = scene.publish(many, {.comment = "2"});
  scene.on_progress = [this](const fixture::ProgressCall&) { scene.updater().cancel->set(); };
  EXPECT_EQ(scene.failure(row), Cancelled::MESSAGE);
  // An uncancelled rebuild of 250 members reports progress three times. A single call shows that
  // the rebuild stopped before it reached member 101.
  EXPECT_EQ(scene.progress().size(), 1u);
  EXPECT_FALSE(fs::exists(scene.target()));
  EXPECT_TRUE(scene.temporary_files().empty());
  EXPECT_TRUE(scene.pack_ranges().empty());
}

TEST_F(PackRebuild, DownloadedMemberWithTheWrongDigest_IsDeletedAndTheRebuildFails) {
  ReleaseRow row = scene.publish(members);
  std::string served = scene.published_pack();
  const auto offset = scene.recipe()["members"][0]["offset"].get<std::size_t>();
  // The served pack keeps its length and differs in one bit of member 0, so the download completes
  // normally and fails on the digest alone.
  served[offset] = static_cast<char>(served[offset] ^ 1);
  scene.origin().fault("/updates/packs/new.dat", {.body = served});
  EXPECT_EQ(scene.failure(row), "O recurso recebido falhou na verificação. Tente novamente.");
  // An interrupted download keeps its cache file, but here the file is complete and wrong.
  // Resuming it could not repair it, so the next run has to begin again from nothing.
  EXPECT_TRUE(scene.cache_files().empty());
  EXPECT_FALSE(fs::exists(scene.target()));
  EXPECT_TRUE(scene.temporary_files().empty());
}

// A recipe whose parts are each consistent but do not add up to the signed
// digest of the whole pack: here its tail has other bytes of the same length.
TEST_F(PackRebuild, FinishedPackWithTheWrongDigest_LeavesTargetAndCacheFiles) {
  const std::string old = testbench::make_pack(members, {.comment = "AAAA"});
  scene.install_old_pack(old);
  // Changing one member forces one download, which accounts for the single cache file expected at
  // the end.
  members[0].content += "!";
  ReleaseRow row = scene.publish(members, {.comment = "BBBB"}, [](Json& recipe) {
    std::string tail = base64_decode(recipe["tail"].get<std::string>());
    tail.back() = 'C';
    recipe["tail"] = base64_encode(tail);
  });
  // An earlier target is put in place so that the test can tell whether a failed rebuild replaces
  // or removes it.
  testbench::write_file_bytes(scene.target(), "staged by an earlier run");
  EXPECT_EQ(scene.failure(row),
            "O pacote reconstruído falhou na verificação. A instalação foi preservada.");
  EXPECT_EQ(testbench::read_file_text(scene.target()), "staged by an earlier run");
  EXPECT_TRUE(scene.temporary_files().empty());
  // The downloaded member matched its own digest, and the fault lies in the whole pack, so its
  // cache file is kept and a retry need not fetch it again.
  EXPECT_EQ(scene.cache_files().size(), 1u);
  EXPECT_EQ(testbench::read_file_text(scene.install() / "_internal/packs/res.dat"), old);
}

// The update run's pack hook: packs under the two pack folders are rebuilt,
// anything else is left to the other sources.
TEST_F(PackRebuild, HookRebuildsPacksOfItsKindOnly) {
  ReleaseRow row = scene.publish(members);
  EXPECT_TRUE(
      repack_assets(scene.updater(), row, scene.target(), temporary_path(scene.stage(), row)));
  expect_rebuilt();
  // Each path misses the rule in one way: a .dat outside the pack folders, another extension
  // inside one, and a packs folder outside _internal. The hook must answer false for them and not
  // throw.
  for (const char* path :
       {"_internal/data/res.dat", "_internal/packs/res.zip", "duskwander/packs/a.dat"}) {
    ReleaseRow other = row;
    other.path = path;
    EXPECT_FALSE(
        repack_assets(scene.updater(), other, scene.target(), temporary_path(scene.stage(), other)))
        << path;
  }
  // For a path the hook is responsible for, a missing recipe is an error. Returning false would
  // pass the pack on to the other sources.
  row.pack_patch.reset();
  try {
    repack_assets(scene.updater(), row, scene.target(), temporary_path(scene.stage(), row));
    ADD_FAILURE() << "a pack without a recipe was accepted";
  } catch (const UpdateError& e) {
    EXPECT_STREQ(e.what(), "A atualização não contém os recursos incrementais do pacote.");
  }
}

// Python's zipfile deflates with zlib at level 6, window bits -15 and
// memory level 8 too: its members come from the loose files alone.
TEST_F(PackRebuild, PythonZipfileMembersAreRebuiltFromLooseFiles) {
  if (!program_available("python3")) GTEST_SKIP() << "python3 is not installed";
  scene.install_loose(members);
  const fs::path made = scene.install() / "python.dat";
  ProcessResult run =
      run_process({"python3", "-c",
                   "import os, sys, zipfile\n"
                   "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                   "    for n in sorted(os.listdir('res')): z.write('res/' + n)\n",
                   made.string()},
                  {.working_folder = scene.install() / "_internal/data"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The pack is published exactly as Python wrote it. No old pack is installed, so any deflate
  // output that differed from Python's would show up as a request below.
  ReleaseRow row = scene.publish_bytes(testbench::read_file_text(made));
  scene.rebuild(row);
  expect_rebuilt();
  EXPECT_TRUE(scene.pack_ranges().empty());
}

}  // namespace
}  // namespace pallion
