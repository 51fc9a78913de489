// Names that the name rules accept although they come close to what Windows
// treats specially (device names, leading spaces, dots): on Windows each
// must be an ordinary file that an apply writes, moves aside, puts back and
// deletes.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "engine/apply.hpp"
#include "engine/name_rules.hpp"
#include "release_fixture.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using fixture::FileSet;

const char* const ACCEPTED_NAMES[] = {
    "_internal/console.txt",     "_internal/COM10",      "_internal/LPT1x.log",
    "_internal/CLOCK$",          "_internal/ leading",   "_internal/.hidden",
    "_internal/..twice",         "_internal/x\x7fy.dat", "_internal/con\xC2\xA0.txt",
    "_internal/a;b,c=d[e]f+g.h",
};

TEST(ApplySpecialNames, AcceptedNames_AreWrittenMovedBackAndDeleted) {
  for (const char* name : ACCEPTED_NAMES) {
    SCOPED_TRACE(name);
    ASSERT_NO_THROW(relative(name));
    TempFolder temp;
    auto updater = fixture::local_updater(temp.path() / "game");
    const FileSet v1 = {{"PLXClient.exe", "client"}, {name, "first"}};
    const FileSet v2 = {{"PLXClient.exe", "client"}, {name, "second"}};
    const FileSet v3 = {{"PLXClient.exe", "client"}};
    fixture::install_release(*updater, "v1", 1, v1);
    EXPECT_EQ(fixture::installed_files(*updater), v1);

    // Moved aside, then back by the recovery.
    const fs::path file = fixture::path_at(updater->root, name);
    auto update = fixture::prepare_update(*updater, "v2", 2, v1, v2);
    EXPECT_THROW(apply(*updater, update.release, update.changed, update.removed, update.stage,
                       [&] {
                         if (!fs::exists(file)) throw std::runtime_error("interrupted");
                       }),
                 std::runtime_error);
    EXPECT_EQ(fixture::installed_files(*updater), v1);

    update = fixture::prepare_update(*updater, "v2", 2, v1, v2);
    apply(*updater, update.release, update.changed, update.removed, update.stage);
    EXPECT_EQ(fixture::installed_files(*updater), v2);
    EXPECT_EQ(fixture::files_under(updater->work / "backup-v2"), FileSet{});

    update = fixture::prepare_update(*updater, "v3", 3, v2, v3);
    apply(*updater, update.release, update.changed, update.removed, update.stage);
    EXPECT_EQ(fixture::installed_files(*updater), v3);
    EXPECT_EQ(fixture::files_under(updater->work / "backup-v3"), FileSet{});
  }
}

}  // namespace
}  // namespace pallion
