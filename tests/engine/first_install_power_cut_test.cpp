// The power cut during a first install: the install folder lies on an ext4
// image that is shut down without flushing its journal at a chosen progress
// report of the run (while the archive arrives, while its members are
// written to the stage folder, as the apply begins, and after the run has
// ended), then mounted again as at the next boot. Whatever the cut left,
// a part file cut short or staged files not yet on storage included, the
// next run must end with the release installed whole: nothing that the cut
// tore may be taken as good. Mounting needs root; the test skips without it.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "archive_release.hpp"
#include "engine/update_run.hpp"
#include "engine/updater.hpp"
#include "support/digest.hpp"
#include "support/disk_image.hpp"
#include "support/origin.hpp"
#include "support/raw_zip.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/test_signing.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using testbench::DiskImage;
using testbench::FileSystem;
using Files = std::map<std::string, std::string>;

struct PowerCut {};

// One member spans several pieces of the archive's download, so that cuts
// land between pieces as well as between members.
Files release_files() {
  // Bytes that deflate cannot shrink, so that the archive too is long.
  std::string level(700000, '\0');
  std::uint32_t x = 12345;
  for (char& c : level) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  return {{"PLXClient.exe", "client 1-0"},
          {"_internal/level.dat", level},
          {"_internal/sub/empty.cfg", ""},
          {"duskwander/Mapa/ponte.txt", "a ponte"}};
}

class FirstInstallPowerCut : public testing::Test {
 protected:
  void SetUp() override {
    if (auto why = DiskImage::unavailable(FileSystem::ext4)) GTEST_SKIP() << *why;
    image.emplace(FileSystem::ext4, dir.path() / "ext4.img", dir.path() / "ext4", 96);
    std::vector<testbench::RawMember> members;
    for (const auto& [name, content] : files)
      members.push_back({.name = "Pallion/" + name, .content = content});
    publish(testbench::build_zip(members).bytes);
  }

  void publish(const std::string& archive) {
    fixture::publish_archive_release(dir.path() / "served", origin, key, files, archive);
  }

  fs::path install() const { return image->root() / "game"; }

  // A run that cuts the power at its `step`-th progress report; gives
  // whether it ended before that. The report's text goes to `cut_at`.
  bool run_until(int step, std::string* cut_at = nullptr) {
    int calls = 0;
    Updater updater(install(), UpdaterOptions{
                                   .origin = origin.url("/updates/"),
                                   .feed = origin.url(fixture::ARCHIVE_FEED),
                                   .key = testbench::raw_public_key(key),
                                   .progress =
                                       [&](const std::string& text, std::int64_t, std::int64_t) {
                                         if (++calls < step) return;
                                         if (cut_at) *cut_at = text;
                                         image->cut();
                                         throw PowerCut{};
                                       },
                                   .ca_bundle = testbench::Certificates::shared().ca_pem,
                               });
    try {
      update(updater);
      return true;
    } catch (const PowerCut&) {
      image->remount();
      return false;
    }
  }

  // Name -> digest of every regular file of the install folder but the
  // work folder's (digests keep a failure's message short).
  Files installed() const {
    Files found;
    for (const auto& e : fs::recursive_directory_iterator(install())) {
      const std::string name = fs::relative(e.path(), install()).generic_string();
      if (e.is_regular_file() && name.rfind(".kvx-update", 0) != 0)
        found[name] = sha256_hex(testbench::read_file_text(e.path()));
    }
    return found;
  }

  Files expected() const {
    Files digests;
    for (const auto& [name, content] : files) digests[name] = sha256_hex(content);
    return digests;
  }

  const Files files = release_files();
  TempFolder dir;
  std::optional<DiskImage> image;
  testbench::Origin origin{{.root = dir.path() / "served"}};
  testbench::TestKey key = testbench::make_key();
};

TEST_F(FirstInstallPowerCut, CutAtAnyReport_TheNextRunInstallsTheReleaseWhole) {
  std::multiset<std::string> cut_at;
  for (int step = 1;; ++step) {
    SCOPED_TRACE("power cut at progress report " + std::to_string(step));
    fs::remove_all(install());
    image->settle();
    std::string report;
    const bool finished = run_until(step, &report);
    cut_at.insert(finished ? "(after the run)" : report);
    if (finished) {
      // The run ended before the cut: cut now, with nothing settled since.
      image->cut();
      image->remount();
    }
    ASSERT_TRUE(run_until(1000000));
    EXPECT_EQ(installed(), expected());
    if (finished || HasFailure()) break;
  }
  // The cuts fell inside the archive's download and between members.
  EXPECT_GE(cut_at.count("Baixando o jogo…"), 3u);
  EXPECT_EQ(cut_at.count("Atualizando arquivos (2/4)…"), 1u);
  EXPECT_EQ(cut_at.count("(after the run)"), 1u);
}

}  // namespace
}  // namespace pallion
