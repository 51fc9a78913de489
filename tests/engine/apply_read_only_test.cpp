// Game files that carry the read-only attribute, as a copy from a disc or an
// old installer leaves them. Windows refuses to delete such a file (though
// it lets it be renamed); POSIX systems delete it whatever its permissions,
// so there these tests show only that nothing else changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/apply.hpp"
#include "engine/recover.hpp"
#include "release_fixture.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using fixture::FileSet;

constexpr fs::perms ANY_WRITE =
    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;

// On Windows the C runtime maps a mode without write permission to the
// read-only attribute, and reads the attribute back the same way.
void make_read_only(const fs::path& file) {
  fs::permissions(file, ANY_WRITE, fs::perm_options::remove);
}

bool read_only(const fs::path& file) {
  return (fs::status(file).permissions() & fs::perms::owner_write) == fs::perms::none;
}

const FileSet OLD_RELEASE = {
    {"PLXClient.exe", "old client"},
    {"_internal/disc.dat", "copied from the disc"},
    {"_internal/keep.dat", "unchanged, also from the disc"},
};

struct ReadOnlyCase {
  const char* name;
  FileSet new_release;
};

// What the release does to "_internal/disc.dat", which the player's copy
// marks read-only.
const ReadOnlyCase READ_ONLY_CASES[] = {
    {"changes it",
     {{"PLXClient.exe", "new client"},
      {"_internal/disc.dat", "new content"},
      {"_internal/keep.dat", "unchanged, also from the disc"}}},
    {"removes it",
     {{"PLXClient.exe", "new client"}, {"_internal/keep.dat", "unchanged, also from the disc"}}},
    {"turns it into a folder",
     {{"PLXClient.exe", "new client"},
      {"_internal/disc.dat/inner.dat", "a file in its place"},
      {"_internal/keep.dat", "unchanged, also from the disc"}}},
};

struct ReadOnlyInstallation {
  TempFolder temp;
  std::unique_ptr<Updater> updater = fixture::local_updater(temp.path() / "game");

  ReadOnlyInstallation() {
    fixture::install_release(*updater, "v1", 1, OLD_RELEASE);
    make_read_only(updater->root / "_internal" / "disc.dat");
    make_read_only(updater->root / "_internal" / "keep.dat");
  }

  void apply_release(const FileSet& next, const StepHook& hook = {}) {
    const auto update = fixture::prepare_update(*updater, "v2", 2, OLD_RELEASE, next);
    apply(*updater, update.release, update.changed, update.removed, update.stage, hook);
  }

  std::string state_version() const {
    return Json::parse(*fixture::state_bytes(*updater))["version"].get<std::string>();
  }
};

// The apply commits, then deletes its backup copies: a read-only copy must
// go like any other, or a committed update reports a failure.
TEST(ApplyReadOnly, AReleaseThatReplacesOrRemovesAReadOnlyFile_CommitsAndTidies) {
  for (const ReadOnlyCase& change : READ_ONLY_CASES) {
    SCOPED_TRACE(change.name);
    ReadOnlyInstallation install;
    EXPECT_NO_THROW(install.apply_release(change.new_release));

    EXPECT_EQ(fixture::installed_files(*install.updater), change.new_release);
    EXPECT_EQ(install.state_version(), "v2");
    EXPECT_FALSE(fs::exists(install.updater->work / "transaction.json"));
    EXPECT_EQ(fixture::files_under(install.updater->work / "backup-v2"), FileSet{});
    // A file that the release does not touch keeps the player's attribute.
    EXPECT_TRUE(read_only(install.updater->root / "_internal" / "keep.dat"));
  }
}

// An interrupted apply puts the read-only file back as it was, attribute
// included, and the next apply of the release then goes through.
TEST(ApplyReadOnly, InterruptedOverAReadOnlyFile_RecoversItAndTheNextApplyCommits) {
  for (const ReadOnlyCase& change : READ_ONLY_CASES) {
    SCOPED_TRACE(change.name);
    ReadOnlyInstallation install;
    const fs::path disc = install.updater->root / "_internal" / "disc.dat";
    const FileSet before = fixture::installed_files(*install.updater);
    const auto state_before = fixture::state_bytes(*install.updater);
    try {
      install.apply_release(change.new_release, [&] {
        if (!fs::is_regular_file(disc) ||
            fixture::read_file_at(disc) != OLD_RELEASE.at("_internal/disc.dat"))
          throw std::runtime_error("interrupted");
      });
      ADD_FAILURE() << "the apply was not interrupted";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "interrupted");
    }
    EXPECT_EQ(fixture::installed_files(*install.updater), before);
    EXPECT_EQ(fixture::state_bytes(*install.updater), state_before);
    EXPECT_TRUE(read_only(disc));

    EXPECT_NO_THROW(install.apply_release(change.new_release));
    EXPECT_EQ(fixture::installed_files(*install.updater), change.new_release);
    EXPECT_EQ(fixture::files_under(install.updater->work / "backup-v2"), FileSet{});
  }
}

// A finished apply of the same version whose tidying never ran left its
// read-only copy behind; the next apply of that version clears it first.
TEST(ApplyReadOnly, StaleReadOnlyBackupOfTheSameVersion_IsClearedBeforeTheApply) {
  const FileSet next = READ_ONLY_CASES[0].new_release;
  ReadOnlyInstallation install;
  const fs::path stale = install.updater->work / "backup-v2" / "_internal" / "disc.dat";
  fixture::write_file_at(install.updater->work / "backup-v2", "_internal/disc.dat", "stale copy");
  make_read_only(stale);
  EXPECT_NO_THROW(install.apply_release(next));
  EXPECT_EQ(fixture::installed_files(*install.updater), next);
  EXPECT_EQ(fixture::files_under(install.updater->work / "backup-v2"), FileSet{});
}

}  // namespace
}  // namespace pallion
