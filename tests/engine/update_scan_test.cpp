// The scan of an installation against the manifest: the state file vouches
// for a file by path, digest and nanosecond time, so that an unchanged
// installation is not hashed again; anything it cannot vouch for is hashed.
#include "engine/update_scan.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <utility>

#include "engine/update_error.hpp"
#include "platform/file_times.hpp"
#include "support/digest.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;

class UpdateScan : public testing::Test {
 protected:
  // A file installed with content `installed` for a row that wants `wanted`
  // (same length), and a state entry that vouches for `vouched_sha` at the
  // file's time plus `time_shift`.
  ReleaseRow install(const std::string& name, const std::string& installed,
                     const std::string& wanted, std::optional<std::string> vouched_sha,
                     std::int64_t time_shift = 0) {
    fs::path file = root.path() / "_internal" / name;
    testbench::write_file_bytes(file, installed);
    ReleaseRow row;
    row.path = "_internal/" + name;
    row.sha256 = sha256_hex(wanted);
    row.size = wanted.size();
    if (vouched_sha)
      state.files.push_back(
          {row.path, *vouched_sha, platform::modified_time_ns(file) + time_shift});
    return row;
  }

  // The changed rows' names; `release` keeps what the scan recorded.
  std::vector<std::string> changed(const std::vector<ReleaseRow>& rows, bool repair = false) {
    Updater updater(root.path());
    release = Release{.rows = rows};
    std::vector<std::string> names;
    for (const ReleaseRow& row : changed_rows(updater, release, state, repair))
      names.push_back(row.path);
    return names;
  }

  std::optional<std::int64_t> time_of(const std::string& name) {
    return platform::modified_time_ns(root.path() / "_internal" / name);
  }

  TempFolder root;
  InstalledState state;
  Release release;
};

TEST_F(UpdateScan, TheStateVouchesByPathDigestAndTime_AnythingElseIsHashed) {
  std::vector<ReleaseRow> rows;
  // Many vouched entries first, so that finding each one is no accident of
  // its place in the state file.
  for (int i = 0; i < 300; ++i) {
    std::string content = "file " + std::to_string(i);
    rows.push_back(install("same/" + std::to_string(i), content, content, sha256_hex(content)));
  }
  const std::string want = "new content", old = "old content";
  rows.push_back(install("trusted", old, want, sha256_hex(want)));     // vouched: not hashed
  rows.push_back(install("unlisted", old, want, std::nullopt));        // hashed: differs
  rows.push_back(install("moved", old, want, sha256_hex(want), 1));    // time differs: hashed
  rows.push_back(install("other-sha", old, want, sha256_hex(old)));    // digest differs: hashed
  rows.push_back(install("short", "x", want, sha256_hex(want)));       // length differs
  rows.push_back(install("good-unlisted", want, want, std::nullopt));  // hashed: same
  EXPECT_EQ(changed(rows), (std::vector<std::string>{"_internal/unlisted", "_internal/moved",
                                                     "_internal/other-sha", "_internal/short"}));
  // The new state takes the times the scan saw of the unchanged files only.
  const auto& times = release.unchanged_times;
  ASSERT_EQ(times.size(), rows.size());
  EXPECT_EQ(times[0], time_of("same/0"));
  EXPECT_EQ(times[300], time_of("trusted"));
  for (std::size_t changed_row = 301; changed_row < 305; ++changed_row)
    EXPECT_EQ(times[changed_row], std::nullopt) << rows[changed_row].path;
  EXPECT_EQ(times[305], time_of("good-unlisted"));
}

TEST_F(UpdateScan, RepairHashesEvenWhatTheStateVouchesFor) {
  const std::string want = "new content", old = "old content";
  std::vector<ReleaseRow> rows = {install("trusted", old, want, sha256_hex(want))};
  EXPECT_TRUE(changed(rows).empty());
  EXPECT_EQ(changed(rows, true), (std::vector<std::string>{"_internal/trusted"}));
}

TEST_F(UpdateScan, AMissingFileOrAFolderIsChanged) {
  ReleaseRow missing{.path = "_internal/missing", .sha256 = sha256_hex("a"), .size = 1};
  fs::create_directories(root.path() / "_internal" / "folder");
  ReleaseRow folder{.path = "_internal/folder", .sha256 = sha256_hex("a"), .size = 1};
  EXPECT_EQ(changed({missing, folder}),
            (std::vector<std::string>{"_internal/missing", "_internal/folder"}));
}

// The rows are looked at on several threads, but the player hears of the
// scan from the run's own thread, at the counts a scan in order tells; a
// cancel ends it.
TEST_F(UpdateScan, ProgressComesFromTheRunsThreadEvery250Rows_ACancelEndsIt) {
  std::vector<ReleaseRow> rows;
  for (int i = 0; i < 1000; ++i) {
    std::string content = "file " + std::to_string(i);
    rows.push_back(install("many/" + std::to_string(i), content, content, sha256_hex(content)));
  }
  for (const bool cancelled : {false, true}) {
    std::vector<std::pair<std::int64_t, std::int64_t>> told;
    std::set<std::thread::id> telling;
    UpdaterOptions options;
    options.cancel = std::make_shared<CancelFlag>();
    options.progress = [&, cancel = options.cancel](const std::string&, std::int64_t done,
                                                    std::int64_t total) {
      told.emplace_back(done, total);
      telling.insert(std::this_thread::get_id());
      if (cancelled) cancel->set();
    };
    Updater updater(root.path(), std::move(options));
    release = Release{.rows = rows};
    if (cancelled) {
      EXPECT_THROW(changed_rows(updater, release, state, false), Cancelled);
      EXPECT_EQ(told.size(), 1u);
      continue;
    }
    EXPECT_TRUE(changed_rows(updater, release, state, false).empty());
    EXPECT_EQ(told, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                        {0, 0}, {0, 1000}, {250, 1000}, {500, 1000}, {750, 1000}}));
    EXPECT_EQ(telling, std::set<std::thread::id>{std::this_thread::get_id()});
  }
}

}  // namespace
}  // namespace pallion
