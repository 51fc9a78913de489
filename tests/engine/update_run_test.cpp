// Whole update runs against a local origin over TLS, for what only a whole
// run shows: what the state written at its end vouches for.
#include "engine/update_run.hpp"

#include <gtest/gtest.h>

#include <map>

#include "engine/updater.hpp"
#include "platform/file_times.hpp"
#include "support/digest.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/test_signing.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using testbench::read_file_text;
using testbench::write_file_bytes;

class UpdateRun : public testing::Test {
 protected:
  // A release of these files, each an object row, as the feed's newest.
  void publish(const std::string& version, int sequence,
               const std::map<std::string, std::string>& files) {
    const fs::path updates = dir.path() / "served" / "updates";
    Json rows = Json::array();
    for (const auto& [name, content] : files) {
      write_file_bytes(updates / "objects" / sha256_hex(content), content);
      rows.push_back({{"path", name},
                      {"sha256", sha256_hex(content)},
                      {"size", content.size()},
                      {"object", origin.url("/updates/objects/" + sha256_hex(content))},
                      {"objectSize", content.size()},
                      {"method", 0}});
    }
    const Json manifest = {
        {"version", version}, {"sequence", sequence}, {"protocol", 2}, {"files", rows}};
    write_file_bytes(updates / "manifests" / (version + ".json"),
                     testbench::sign_envelope(key, compact_json(manifest)));
    const Json head = {{"protocol", 2},
                       {"version", version},
                       {"sequence", sequence},
                       {"manifest", origin.url("/updates/manifests/" + version + ".json")}};
    write_file_bytes(updates / "launcher" / "latest.json",
                     testbench::sign_envelope(key, compact_json(head)));
  }

  Json run(std::function<void(std::int64_t)> confirm = {}) {
    Updater updater(install(), UpdaterOptions{
                                   .origin = origin.url("/updates/"),
                                   .feed = origin.url("/updates/launcher/latest.json"),
                                   .key = testbench::raw_public_key(key),
                                   .confirm = std::move(confirm),
                                   .ca_bundle = testbench::Certificates::shared().ca_pem,
                               });
    return update(updater);
  }

  fs::path install() const { return dir.path() / "install"; }

  TempFolder dir;
  testbench::Origin origin{{.root = dir.path() / "served"}};
  testbench::TestKey key = testbench::make_key();
};

// The run's scan finds a file unchanged; the player then changes it while
// the run downloads the rest. The state written at the end must not vouch
// for the changed file, so that the next run hashes it and puts the
// release's file back.
TEST_F(UpdateRun, AFileChangedWhileTheRunDownloadsIsRepairedByTheNextRun) {
  const std::string data = "level data", changed = "LEVEL DATA";
  publish("1-0", 1, {{"PLXClient.exe", "client 1-0"}, {"_internal/level.dat", data}});
  ASSERT_EQ(run()["changed"], 2);

  const fs::path level = install() / "_internal" / "level.dat";
  publish("1-1", 2, {{"PLXClient.exe", "client 1-1"}, {"_internal/level.dat", data}});
  const Json second = run([&](std::int64_t) {
    const std::int64_t before = platform::modified_time_ns(level);
    write_file_bytes(level, changed);
    platform::set_modified_time_ns(level, before + 1000000000);
  });
  EXPECT_EQ(second["changed"], 1);
  EXPECT_EQ(read_file_text(level), changed);

  publish("1-2", 3, {{"PLXClient.exe", "client 1-2"}, {"_internal/level.dat", data}});
  EXPECT_EQ(run()["changed"], 2);
  EXPECT_EQ(read_file_text(level), data);
}

// A release may hold a file whose name is another's with ".tmp" after it.
// Staging writes each file through a temporary name first; that name must
// never be the other file's, or one file's bytes end up under the other's
// name, or the other is lost before the apply.
TEST_F(UpdateRun, FilesNamedLikeAnothersTemporaryFile_InstallWhole) {
  std::map<std::string, std::string> files = {{"PLXClient.exe", "client"}};
  for (const std::string name : {"a.dat", "b", "c.pak"}) {
    files["_internal/" + name] = "content of " + name;
    files["_internal/" + name + ".tmp"] = "content of " + name + ".tmp, another file";
    files["_internal/" + name + ".tmp.tmp"] = "and " + name + ".tmp.tmp";
  }
  publish("1-0", 1, files);
  ASSERT_EQ(run()["changed"], files.size());
  for (const auto& [name, content] : files)
    EXPECT_EQ(read_file_text(install() / name), content) << name;
}

// An older version's run was cut off after it had downloaded its archive
// and staged part of it; a newer release came out before the next run. What
// it left is the size of the game and no release will use it again.
TEST_F(UpdateRun, AnOvertakenReleasesStageAndArchiveGoWhenTheNextReleaseIsStaged) {
  publish("1-0", 1, {{"PLXClient.exe", "client 1-0"}});
  ASSERT_EQ(run()["changed"], 1);
  const fs::path work = install() / ".kvx-update";
  const fs::path stale_stage = work / "stage-0-9",
                 stale_archive = work / (sha256_hex("old") + ".zip.part");
  write_file_bytes(stale_stage / "_internal" / "level.dat", "staged by 0-9");
  write_file_bytes(stale_archive, "archive of 0-9");

  publish("1-1", 2, {{"PLXClient.exe", "client 1-1"}});
  EXPECT_EQ(run()["changed"], 1);
  EXPECT_FALSE(fs::exists(stale_stage));
  EXPECT_FALSE(fs::exists(stale_archive));
  EXPECT_EQ(read_file_text(install() / "PLXClient.exe"), "client 1-1");
}

}  // namespace
}  // namespace pallion
