/*
 * Builds small launcher packages in temporary folders and publishes them, through publish_launcher
 * directly and through the launcher command. The record that comes back is held against the zip it
 * names: address, size and SHA-256 must fit the file in the origin, and the digest must equal the
 * one computed from the source folder. A folder without a launcher must end in a PublishError.
 */
#include "publish/launcher_archive.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/launcher_digest.hpp"
#include "publish/commands.hpp"
#include "publish/publish_error.hpp"
#include "support/digest.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/zip_reader.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;
using testbench::write_file_bytes;

TEST(LauncherArchive, HoldsTheLauncherFilesAndIsAnnouncedByItsHashAndDigest) {
  TempFolder dir;
  fs::path package = dir.path() / "dist";
  write_file_bytes(package / "Pallion.exe", testbench::random_bytes(5000, 1));
  write_file_bytes(package / "_launcher" / "cacert.pem", std::string(3000, 'c'));
  write_file_bytes(package / "_launcher" / "art" / "logo.png", "logo");
  // This file must neither stop the publishing nor appear among the archive's names below.
  write_file_bytes(package / "notes.txt", "not part of the launcher");

  // The placement is made for the same origin folder that publish_launcher is given.
  OriginPlacement placement(dir.path() / "origin");
  Json record = publish_launcher(package, dir.path() / "origin", "https://h/updates/", placement);
  const std::string sha = record["sha256"];
  fs::path archive = dir.path() / "origin" / "launchers" / (sha + ".zip");
  EXPECT_EQ(record["url"], "https://h/updates/launchers/" + sha + ".zip");
  EXPECT_EQ(record["bytes"], fs::file_size(archive));
  EXPECT_EQ(digest(archive), sha);
  EXPECT_EQ(record["digest"], launcher_digest(package));

  ZipReader reader(archive);
  std::vector<std::string> names;
  for (const ZipEntry& entry : reader.entries()) names.push_back(entry.name);
  // Comparing whole vectors also fixes the order, which is by bytes: the capital P sorts before
  // the underscore, and art before cacert.
  EXPECT_EQ(names, (std::vector<std::string>{"Pallion.exe", "_launcher/art/logo.png",
                                             "_launcher/cacert.pem"}));
  EXPECT_EQ(reader.read_all(reader.at("_launcher/cacert.pem")), std::string(3000, 'c'));
}

TEST(LauncherArchive, AFolderWithoutALauncherIsRefused) {
  TempFolder dir;
  write_file_bytes(dir.path() / "dist" / "readme.txt", "x");
  OriginPlacement placement(dir.path() / "origin");
  EXPECT_THROW(
      publish_launcher(dir.path() / "dist", dir.path() / "origin", "https://h/updates/", placement),
      PublishError);
}

TEST(LauncherCommand, PrintsTheLauncherObject) {
  TempFolder dir;
  write_file_bytes(dir.path() / "dist" / "Pallion.exe", "exe");
  std::ostringstream out, err;
  int code = run_publish({"launcher", "--package", (dir.path() / "dist").string(), "--origin-url",
                          "https://h/updates", "--out", (dir.path() / "origin").string()},
                         out, err);
  // The output is parsed only after success, and all of it must be one JSON text.
  ASSERT_EQ(code, 0) << err.str();
  Json printed = parse_json_text(out.str());
  EXPECT_EQ(printed["digest"], launcher_digest(dir.path() / "dist"));
  // The origin address was given without its final slash, yet the printed one must have exactly
  // one slash before launchers.
  EXPECT_TRUE(printed["url"].get<std::string>().starts_with("https://h/updates/launchers/"));
}

}  // namespace
}  // namespace pallion::publish
