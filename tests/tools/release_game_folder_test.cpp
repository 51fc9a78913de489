// What `release` makes of the game folder it is given: a folder that the
// launcher could not install as it stands is refused with the name at fault,
// before anything reaches the origin folder, never published as a release
// that every player's update then refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "publish/game_files.hpp"
#include "publish/publish_error.hpp"
#include "publish_outcome.hpp"
#include "support/symbolic_link.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/test_platform.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;
using testbench::write_file_bytes;

struct GameFolderCase {
  const char* title;
  // Adds the case's files to a folder that holds a valid client; gives false
  // when this system cannot make them (the row then skips).
  std::function<bool(const fs::path& game, const fs::path& outside)> plant;
  const char* named;  // what the error line must name
};

class ReleaseGameFolder : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(publish({"keygen", "--out", key().string()}).code, 0); }
  // A game folder of a valid client and one data file, and nothing else.
  void fresh_game() {
    for (const fs::path& folder : {game(), outside(), origin()}) fs::remove_all(folder);
    write_file_bytes(game() / "PLXClient.exe", "client");
    write_file_bytes(game() / "_internal" / "base.bin", "base");
  }
  fs::path key() const { return dir.path() / "release.pem"; }
  fs::path game() const { return dir.path() / "game"; }
  fs::path outside() const { return dir.path() / "outside"; }
  fs::path origin() const { return dir.path() / "origin"; }

  Outcome release() { return publish_first_release(key(), game(), origin()); }

  TempFolder dir;
};

TEST_F(ReleaseGameFolder, AFolderThePlayerCannotInstallIsRefusedBeforeAnythingIsWritten) {
  // False where this system writes another name (Windows drops a trailing
  // dot or space, and opens a device for a reserved name).
  const auto file = [](const char* name) {
    return [name](const fs::path& game, const fs::path&) {
      const std::u8string wanted(name, name + std::strlen(name));
      try {
        write_file_bytes(game / fs::path(wanted), "x");
      } catch (const std::exception&) {
        return false;
      }
      for (const auto& entry : fs::recursive_directory_iterator(game))
        if (entry.path().lexically_relative(game).generic_u8string() == wanted) return true;
      return false;
    };
  };
  const std::vector<GameFolderCase> cases = {
      {"a link to a file outside",
       [](const fs::path& game, const fs::path& outside) {
         write_file_bytes(outside / "secret.txt", "secret");
         return testbench::make_symlink(outside / "secret.txt", game / "_internal" / "s.txt");
       },
       "_internal/s.txt"},
      {"a link to a folder",
       [](const fs::path& game, const fs::path& outside) {
         write_file_bytes(outside / "dir" / "f.bin", "f");
         return testbench::make_directory_symlink(outside / "dir", game / "_internal" / "linked");
       },
       "_internal/linked"},
      {"a link loop",
       [](const fs::path& game, const fs::path&) {
         return testbench::make_directory_symlink(game / "_internal", game / "_internal" / "loop");
       },
       "_internal/loop"},
      {"a file outside the layout", file("extra.txt"), "extra.txt"},
      {"a reserved device name", file("_internal/con.txt"), "_internal/con.txt"},
      {"a segment ending in a dot", file("_internal/name."), "_internal/name."},
      {"a segment ending in a space", file("_internal/name "), "_internal/name "},
      {"a folder ending in a dot", file("_internal/dir./f.bin"), "_internal/dir./f.bin"},
      {"a name that is not UTF-8",
       [](const fs::path& game, const fs::path&) {
         if (testbench::windows_test_program()) return false;  // NTFS names are UTF-16
         write_file_bytes(game / "_internal" / std::string("bad\xff.bin"), "x");
         return true;
       },
       "_internal/bad"},
      {"two names equal but for letter case",
       [](const fs::path& game, const fs::path&) {
         write_file_bytes(game / "_internal" / "Data.bin", "upper");
         write_file_bytes(game / "_internal" / "data.bin", "lower");
         return !fs::exists(game / "_internal" / "DATA.BIN");  // a case-sensitive file system
       },
       "_internal/data.bin"},
      {"two names equal under full case folding",
       [](const fs::path& game, const fs::path&) {
         write_file_bytes(game / "_internal" / fs::path(u8"Straße.txt"), "sharp s");
         write_file_bytes(game / "_internal" / "STRASSE.txt", "double s");
         return !fs::exists(game / "_internal" / "strasse.txt");
       },
       "_internal/STRASSE.txt"},
      {"a file and a folder equal but for letter case",
       [](const fs::path& game, const fs::path&) {
         write_file_bytes(game / "_internal" / "Maps" / "a.bin", "a");
         try {
           write_file_bytes(game / "_internal" / "maps", "b");
         } catch (const std::runtime_error&) {
           return false;  // a file system blind to case has the folder there
         }
         return !fs::exists(game / "_internal" / "MAPS");
       },
       "_internal/maps"},
      {"a file larger than a launcher takes",
       [](const fs::path& game, const fs::path&) {
         std::error_code error;  // sparse, so that it costs no space
         fs::resize_file(game / "_internal" / "base.bin", 8589934593, error);
         return !error;
       },
       "_internal/base.bin"},
      {"no game client",
       [](const fs::path& game, const fs::path&) { return fs::remove(game / "PLXClient.exe"); },
       "PLXClient.exe"},
  };
  for (const GameFolderCase& c : cases) {
    SCOPED_TRACE(c.title);
    fresh_game();
    if (!c.plant(game(), outside())) {
      std::cout << "[ skipped  ] " << c.title << ": this system cannot make it\n";
      continue;
    }
    const Outcome made = release();
    EXPECT_EQ(made.code, 1) << made.out;
    EXPECT_NE(made.err.find(c.named), std::string::npos) << made.err;
    EXPECT_EQ(std::count(made.err.begin(), made.err.end(), '\n'), 1) << made.err;
    EXPECT_FALSE(fs::exists(origin())) << "the refused release wrote into the origin folder";
  }
}

// The count is the files' as a whole, met without a folder of a hundred
// thousand files (which takes minutes to write under wine).
TEST(ReleaseFiles, AtMostAsManyAsAReleaseHolds) {
  std::vector<GameFile> files = {{.name = "PLXClient.exe", .size = 6}};
  for (int i = 1; i < 100000; ++i) files.push_back({.name = "_internal/f" + std::to_string(i)});
  EXPECT_NO_THROW(check_release_files(files));
  files.push_back({.name = "_internal/f100000"});
  try {
    check_release_files(files);
    ADD_FAILURE() << "100001 files were taken";
  } catch (const PublishError& error) {
    EXPECT_NE(std::string(error.what()).find("100001"), std::string::npos) << error.what();
  }
}

}  // namespace
}  // namespace pallion::publish
