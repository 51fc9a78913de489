// A power loss just after `release` has finished, with the origin folder on
// a real ext4 file system cut off as a power loss cuts it (whatever was not
// forced to storage is lost). A host that serves the folder after the next
// boot must serve a release that launchers take: the one before or the new
// one, each whole. Mounting needs root; the test skips without it.
#include <gtest/gtest.h>

#include "published_origin.hpp"
#include "support/disk_image.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/test_pack.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;
using testbench::DiskImage;
using testbench::FileSystem;

TEST(PublishPowerLoss, APowerCutAfterAReleaseLeavesAReleaseLaunchersTake) {
  if (auto why = DiskImage::unavailable(FileSystem::ext4)) GTEST_SKIP() << *why;
  PublishedOrigin scene;
  TempFolder disk;
  DiskImage image(FileSystem::ext4, disk.path() / "origin.img", disk.path() / "mnt", 64);
  const fs::path origin = image.root() / "origin";
  const auto release = [&](const std::string& version, int sequence, const std::string& rows) {
    const Outcome made =
        publish({"release", "--key", scene.key().string(), "--game", scene.game().string(),
                 "--version", version, "--sequence", std::to_string(sequence), "--origin-url",
                 scene.origin_url(), "--out", origin.string(), "--rows", rows, "--launcher",
                 scene.launcher_package().string()});
    ASSERT_EQ(made.code, 0) << made.err;
  };
  release("1-0", 1, "objects");
  image.settle();

  // The next release changes every kind of file it publishes: objects,
  // the archive, a resource pack and its recipe, and the launcher archive.
  testbench::write_file_bytes(scene.game() / "LEIA-ME.txt", std::string(6000, 'm'));
  testbench::write_file_bytes(scene.game() / "_internal" / "data" / "noise.bin",
                              testbench::random_bytes(12000, 9));
  const auto members = testbench::sample_members(4, 5000, 2);
  testbench::write_file_bytes(scene.game() / "_internal" / "packs" / "resources.dat",
                              testbench::make_pack(members));
  testbench::write_loose_files(scene.game() / "_internal" / "data", members);
  testbench::write_file_bytes(scene.launcher_package() / "Pallion.exe", "launcher 2");
  release("1-1", 2, "mixed");
  image.cut();
  image.remount();

  const Outcome audit =
      publish({"audit", "--origin", origin.string(), "--public", scene.public_hex()});
  EXPECT_EQ(audit.code, 0) << audit.out << audit.err;
}

}  // namespace
}  // namespace pallion::publish
