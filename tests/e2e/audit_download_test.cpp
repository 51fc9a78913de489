// What `pallion-publish audit --previous` says a player downloads, held
// against what nginx serves to the packaged launcher of such a player.
#include <gtest/gtest.h>

#include <regex>

#include "engine/build_settings.hpp"
#include "launcher_package.hpp"
#include "support/test_pack.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

// Bytes of everything but the signed documents: objects, ranges, members.
std::uint64_t content_bytes(const NginxOrigin& nginx) {
  std::uint64_t bytes = 0;
  for (const ServedRequest& r : nginx.served()) {
    const bool document = r.uri == "/updates/launcher/latest.json" ||
                          r.uri.starts_with("/updates/manifests/") ||
                          r.uri.starts_with("/updates/recipes/");
    if (!document) bytes += r.body_bytes;
  }
  return bytes;
}

TEST(AuditDownload, ThePreviousReportIsWhatTheLauncherDownloads) {
  LauncherScene scene;
  scene.make_sample_game();
  auto members = sample_members(6, 5000, 4);
  scene.write_resource_pack(members);
  scene.publish_release("1-0", 1);
  NginxOrigin& nginx = scene.serve();
  ProcessResult installed =
      scene.launcher({"--no-launch", "--install-dir", scene.install().string()});
  ASSERT_EQ(installed.exit_code, 0) << read_file_text(scene.work() / "last-error.json");

  // 1-1: a new client, two pack members changed with their loose files, one
  // more data file.
  write_file_bytes(scene.game() / "PLXClient.exe", "#!/bin/sh\necho sample client 1-1\n");
  members[1].content = sample_members(1, 5000, 8)[0].content;
  members[4].content = sample_members(1, 4000, 9)[0].content;
  scene.write_resource_pack(members);
  write_file_bytes(scene.game() / "_internal" / "data" / "new.bin", random_bytes(20000, 5));
  scene.publish_release("1-1", 2);

  ProcessResult audit = scene.publish({"audit", "--origin", scene.origin_dir().string(), "--public",
                                       std::string(build::RELEASE_KEY_HEX), "--previous", "1-0"});
  std::smatch said;
  ASSERT_TRUE(std::regex_search(audit.out, said,
                                std::regex("from 1-0: (\\d+) of \\d+ rows change; a player "
                                           "downloads (\\d+) bytes")))
      << audit.out;
  EXPECT_EQ(said[1], "5") << "client, new file, pack and two loose files";

  nginx.clear_log();
  ProcessResult updated =
      scene.launcher({"--no-launch", "--install-dir", scene.install().string()});
  ASSERT_EQ(updated.exit_code, 0) << read_file_text(scene.work() / "last-error.json");
  EXPECT_EQ(std::to_string(content_bytes(nginx)), said[2].str()) << audit.out;
}

}  // namespace
}  // namespace pallion::testbench
