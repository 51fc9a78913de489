// Publishing into an origin folder that already holds a release: what is
// there already is reused only when it holds what its name promises, so a
// damaged file (a disk fault, a copy cut short) is mended by the next
// publish instead of being announced again.
#include <gtest/gtest.h>

#include <map>

#include "published_origin.hpp"
#include "support/digest.hpp"
#include "support/test_files.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;

// Every file of the origin folder with its bytes.
std::map<std::string, std::string> files_of(const fs::path& origin) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(origin))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), origin).generic_string()] =
          testbench::read_file_text(entry.path());
  return files;
}

Outcome release_over(const PublishedOrigin& published, const std::string& version, int sequence) {
  return publish({"release", "--key", published.key().string(), "--game", published.game().string(),
                  "--version", version, "--sequence", std::to_string(sequence), "--origin-url",
                  published.origin_url(), "--out", published.origin().string()});
}

TEST(Republish, AnExistingObjectOrPackWithOtherBytesIsReplaced) {
  PublishedOrigin published;
  published.release("1-0", 1, "objects");
  const Json rows = published.document("manifests/1-0.json")["files"];
  const auto object_of = [&](const std::string& path) {
    return published.file_of(rows[published.row_index("1-0", path)]["object"].get<std::string>());
  };
  const fs::path deflated = object_of("LEIA-ME.txt");
  const fs::path stored = object_of("_internal/data/noise.bin");
  // Packs go out verbatim, named by their digest.
  const fs::path pack =
      published.origin() / "packs" /
      (digest(published.game() / "_internal" / "packs" / "resources.dat") + ".dat");
  for (const fs::path& file : {deflated, stored, pack}) {
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    fs::resize_file(file, 0);  // as a copy cut short by a crash leaves it
  }
  ASSERT_NE(published.audit().code, 0) << "the damage is not what a launcher refuses";

  published.release("1-1", 2, "objects");
  const Outcome audit = published.audit();
  EXPECT_EQ(audit.code, 0) << audit.out;
  for (const fs::path& file : {deflated, stored, pack}) EXPECT_GT(fs::file_size(file), 0u) << file;
}

// A release whose signed head is larger than launchers read (here through a
// long news list) would leave every player on "Manifesto de atualização muito
// grande."; it is refused, and the origin goes on serving the release before.
TEST(Republish, AHeadLargerThanLaunchersReadIsRefusedAndTheOldReleaseStays) {
  PublishedOrigin published;
  published.release("1-0", 1);
  const std::string head_before =
      testbench::read_file_text(published.origin() / "launcher" / "latest.json");
  Json news = Json::array();
  for (int i = 0; i < 4000; ++i) {
    Json item = Json::object();
    item["title"] = "item " + std::to_string(i);
    item["body"] = std::string(200, 'n');
    news.push_back(item);
  }
  const fs::path news_file = published.origin().parent_path() / "news.json";
  testbench::write_file_bytes(news_file, compact_json(news));

  const Outcome made =
      publish({"release", "--key", published.key().string(), "--game", published.game().string(),
               "--version", "1-1", "--sequence", "2", "--origin-url", published.origin_url(),
               "--out", published.origin().string(), "--news", news_file.string()});
  EXPECT_EQ(made.code, 1) << made.out;
  EXPECT_NE(made.err.find("launcher/latest.json"), std::string::npos) << made.err;
  EXPECT_TRUE(testbench::read_file_text(published.origin() / "launcher" / "latest.json") ==
              head_before);
  const Outcome audit = published.audit();
  EXPECT_EQ(audit.code, 0) << audit.out;
}

// Launchers keep the sequence of the release they installed as a floor: a
// lower one is refused ("O servidor informou uma versão anterior à
// instalada."), and an equal one with another version would let a mirror
// swap the two releases back and forth, since each passes that floor. Both
// are refused before anything is written.
TEST(Republish, ASequenceThatDoesNotFollowTheServedReleaseIsRefused) {
  for (const auto& [version, sequence] : {std::pair{"1-1", 4}, {"1-1", 5}, {"1-0", 4}}) {
    SCOPED_TRACE(std::string(version) + " " + std::to_string(sequence));
    PublishedOrigin published;
    published.release("1-0", 5);
    const auto before = files_of(published.origin());
    const Outcome made = release_over(published, version, sequence);
    EXPECT_EQ(made.code, 1) << made.out;
    EXPECT_NE(made.err.find("(1-0, sequence 5)"), std::string::npos) << made.err;
    EXPECT_TRUE(files_of(published.origin()) == before);
  }
}

TEST(Republish, TheServedVersionAgainOrAHigherSequenceIsPublished) {
  for (const auto& [version, sequence] : {std::pair{"1-0", 5}, {"1-0", 6}, {"1-1", 6}}) {
    SCOPED_TRACE(std::string(version) + " " + std::to_string(sequence));
    PublishedOrigin published;
    published.release("1-0", 5);
    const Outcome made = release_over(published, version, sequence);
    EXPECT_EQ(made.code, 0) << made.err;
    EXPECT_EQ(published.document("launcher/latest.json")["sequence"], sequence);
    const Outcome audit = published.audit();
    EXPECT_EQ(audit.code, 0) << audit.out;
  }
}

// The version the origin serves, published again under a higher sequence:
// until the new head is written, the head there still names that version's
// manifest, and launchers refuse a manifest whose sequence is not the
// head's ("Manifesto de outra versão."). A head write that fails leaves the
// origin as a power cut between the two documents does.
TEST(Republish, TheServedVersionUnderAHigherSequenceKeepsAReleaseLaunchersTake) {
  PublishedOrigin published;
  published.release("1-0", 1);
  // The head's temporary file (see atomic_write) cannot be made.
  const fs::path blocked = published.origin() / "launcher" / "latest.json.tmp";
  fs::create_directory(blocked);
  EXPECT_EQ(release_over(published, "1-0", 2).code, 1);
  Outcome audit = published.audit();
  EXPECT_EQ(audit.code, 0) << audit.out;

  fs::remove(blocked);
  ASSERT_EQ(release_over(published, "1-0", 2).code, 0);
  EXPECT_EQ(published.document("launcher/latest.json")["sequence"], 2);
  audit = published.audit();
  EXPECT_EQ(audit.code, 0) << audit.out;
}

}  // namespace
}  // namespace pallion::publish
