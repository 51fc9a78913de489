// Power losses and full disks, on a real ext4 file system cut off as a power
// loss cuts it (whatever was not forced to storage is lost): a host that
// serves the folder after the next boot must serve a release that launchers
// take, the one before or the new one, each whole, and a document that the
// publisher signs is the new one or the one before. Mounting needs root; the
// tests skip without it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "publish/envelope.hpp"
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

// Fills the file system of `folder` until a write finds no room.
void fill(const fs::path& folder) {
  const int file = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  const std::string chunk(65536, 'f');
  while (::write(file, chunk.data(), chunk.size()) > 0) {
  }
  ::close(file);
}

// `sign` over a document the publisher keeps: a write that cannot finish
// (a full disk here; a crash midway leaves the same) leaves the document
// before, and one that has finished is on storage once `sign` returns.
TEST(PublishPowerLoss, SignReplacesADocumentWholeOrLeavesTheOneBefore) {
  if (auto why = DiskImage::unavailable(FileSystem::ext4)) GTEST_SKIP() << *why;
  PublishedOrigin scene;
  TempFolder disk;
  DiskImage image(FileSystem::ext4, disk.path() / "documents.img", disk.path() / "mnt", 16);
  const fs::path document = image.root() / "latest.json";
  const auto sign = [&](const std::string& payload) {
    const fs::path in = disk.path() / "payload.json";
    testbench::write_file_bytes(in, payload);
    return publish({"sign", "--key", scene.key().string(), "--in", in.string(), "--out",
                    document.string()})
        .code;
  };
  ASSERT_EQ(sign(R"({"edition":1})"), 0);
  image.settle();
  const std::string before = testbench::read_file_text(document);

  const std::string larger = R"({"edition":2,"notes":")" + std::string(600000, 'n') + "\"}";
  fill(image.root());
  EXPECT_NE(sign(larger), 0);
  EXPECT_TRUE(testbench::read_file_text(document) == before);

  fs::remove(image.root() / "filler");
  ASSERT_EQ(sign(larger), 0);
  image.cut();
  image.remount();
  EXPECT_TRUE(open_envelope(testbench::read_file_text(document)).payload == larger);
}

}  // namespace
}  // namespace pallion::publish
