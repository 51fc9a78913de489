// The feed head's signed expiry on the publisher's side: `release` writes
// it, `refresh` signs the head again with a new one and touches nothing else.
#include <gtest/gtest.h>

#include <map>

#include "engine/release_manifest.hpp"
#include "publish/envelope.hpp"
#include "publish/signed_document.hpp"
#include "publish/signing_key.hpp"
#include "publish_outcome.hpp"
#include "support/base64.hpp"
#include "support/json_text.hpp"
#include "support/rfc3339_time.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testbench::read_file_text;

// Each test gets a folder of its own with the key, a two-file game and the origin, so it may
// damage any of them without disturbing another test. Both command helpers append their extra
// arguments after the fixed ones.
class HeadExpiry : public testing::Test {
 protected:
  // A failed ASSERT in SetUp makes googletest skip the test body, so no test goes on without a
  // key.
  void SetUp() override {
    ASSERT_EQ(publish({"keygen", "--out", key().string()}).code, 0);
    testbench::write_file_bytes(dir.path() / "game" / "PLXClient.exe", "client");
    testbench::write_file_bytes(dir.path() / "game" / "LEIA-ME.txt", "leia-me");
  }
  fs::path key() const { return dir.path() / "release.pem"; }
  fs::path origin() const { return dir.path() / "origin"; }
  fs::path head_file() const { return origin() / "launcher" / "latest.json"; }
  // The head and its gzip copy are rewritten together, so a comparison of the untouched files has
  // to leave out both.
  bool is_head(const fs::path& file) const {
    return file == head_file() || file == gzip_copy_of(head_file());
  }

  // The version and sequence are fixed, so a second call in one test releases 1-0 again into the
  // same origin.
  Outcome release(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"release",
                                     "--key",
                                     key().string(),
                                     "--game",
                                     (dir.path() / "game").string(),
                                     "--version",
                                     "1-0",
                                     "--sequence",
                                     "1",
                                     "--origin-url",
                                     "https://o.example/updates/",
                                     "--out",
                                     origin().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return publish(args);
  }
  Outcome refresh(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"refresh", "--key", key().string(), "--origin",
                                     origin().string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return publish(args);
  }
  // The head as launchers read it, its signature proved with the key.
  Json head() {
    // The signature covers the payload as it stands in the envelope, so it is proved before the
    // payload is parsed. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value.
    Envelope envelope = open_envelope(read_file_text(head_file()));
    EXPECT_TRUE(openssl_verifies(SigningKey::load(key()).raw_public(), envelope.signature,
                                 envelope.payload));
    return parse_json_text(envelope.payload);
  }
  // Whether the head expires `days` days after a moment within [before, after].
  void expect_expiry(int days, WallTime before, WallTime after) {
    const auto expires = parse_rfc3339(head()["expires"].get<std::string>());
    // This returns from the helper only and the calling test goes on, but it keeps the lines below
    // from dereferencing an empty result.
    ASSERT_TRUE(expires);
    // The lower bound drops its fraction because an expiry may be written in whole seconds: a
    // release at 10:00:00.7 can read 10:00:00, which is before the moment measured. The upper
    // bound needs no such step, as dropping a fraction only moves a time earlier.
    EXPECT_GE(*expires, floor<seconds>(before) + std::chrono::days(days));
    EXPECT_LE(*expires, after + std::chrono::days(days));
  }

  TempFolder dir;
};

TEST_F(HeadExpiry, AReleaseExpiresInThirtyDaysOrAsAsked) {
  // The rounds cover the default, the option with a separate value and the option joined by an
  // equals sign, at the largest number of days allowed. Later rounds release over the origin of
  // the round before, so the new expiry must replace the old one.
  for (const auto& [extra, days] : std::vector<std::pair<std::vector<std::string>, int>>{
           {{}, 30}, {{"--expires-in", "7"}, 7}, {{"--expires-in=3650"}, 3650}}) {
    const WallTime before = system_clock::now();
    Outcome made = release(extra);
    ASSERT_EQ(made.code, 0) << made.err;
    expect_expiry(days, before, system_clock::now());
  }
  EXPECT_EQ(head()["version"], "1-0");
}

TEST_F(HeadExpiry, AnExpiryOutsideOneToThreeThousandSixHundredFiftyDaysIsAUsageError) {
  // 0 and 3651 lie just outside the range, while 00000 has only digits and is still zero. The
  // others are not plain whole numbers.
  for (const char* days : {"0", "-1", "3651", "30.5", "thirty", "", "+5", "00000"}) {
    SCOPED_TRACE(days);
    Outcome released = release({"--expires-in", days});
    EXPECT_EQ(released.code, 2);
    EXPECT_NE(released.err.find("--expires-in must be a whole number of days"), std::string::npos)
        << released.err;
    // No round may create the folder, so a value wrongly accepted in one round also fails this
    // check in the rounds after it.
    EXPECT_FALSE(fs::exists(origin())) << "nothing is published";
  }
}

TEST_F(HeadExpiry, RefreshSignsTheHeadAgainAndTouchesNothingElse) {
  // Two days differs from both the 60 asked for below and the default of 30, so an expiry carried
  // over from the release cannot pass.
  ASSERT_EQ(release({"--expires-in", "2"}).code, 0);
  Json before = head();
  // The write time is kept beside the content because a file rewritten with the same bytes would
  // otherwise look untouched.
  std::map<fs::path, std::pair<std::string, fs::file_time_type>> others;
  for (const auto& entry : fs::recursive_directory_iterator(origin()))
    if (entry.is_regular_file() && !is_head(entry.path()))
      others[entry.path()] = {read_file_text(entry.path()), fs::last_write_time(entry.path())};

  const WallTime start = system_clock::now();
  Outcome refreshed = refresh({"--expires-in", "60"});
  ASSERT_EQ(refreshed.code, 0) << refreshed.err;
  expect_expiry(60, start, system_clock::now());
  EXPECT_NE(refreshed.out.find("refreshed the feed head of 1-0: it expires " +
                               head()["expires"].get<std::string>()),
            std::string::npos)
      << refreshed.out;

  Json after = head();
  // With the old expiry put back, the two texts are equal only if refresh changed no other field.
  after["expires"] = before["expires"];
  EXPECT_EQ(compact_json(after), compact_json(before)) << "only the expiry changed, in its place";
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(origin())) {
    if (!entry.is_regular_file() || is_head(entry.path())) continue;
    ++files;
    // This has to come before the lookups below: operator[] on a map adds a missing key, which
    // would also spoil the count compared at the end.
    ASSERT_TRUE(others.contains(entry.path())) << entry.path() << " is new";
    EXPECT_EQ(read_file_text(entry.path()), others[entry.path()].first) << entry.path();
    EXPECT_EQ(fs::last_write_time(entry.path()), others[entry.path()].second) << entry.path();
  }
  // The loop sees only files that still exist. As each one was found among the old ones, equal
  // counts prove that none is gone.
  EXPECT_EQ(files, others.size()) << "no file went missing";
  EXPECT_EQ(read_file_text(gzip_copy_of(head_file())), gzip_bytes(read_file_text(head_file())))
      << "the gzip copy follows the head";

  // Without the option the expiry is the default counted from now, not the 60 days of the refresh
  // before.
  const WallTime again = system_clock::now();
  ASSERT_EQ(refresh().code, 0);
  expect_expiry(30, again, system_clock::now());
}

TEST_F(HeadExpiry, RefreshSignsOnlyAHeadThisKeySigned) {
  ASSERT_EQ(release().code, 0);
  const std::string published = read_file_text(head_file());
  const fs::path other = dir.path() / "other.pem";
  ASSERT_EQ(publish({"keygen", "--out", other.string()}).code, 0);

  // The fixture's refresh always passes its own key, so the command is spelled out here with the
  // other one.
  Outcome wrong_key = publish({"refresh", "--key", other.string(), "--origin", origin().string()});
  EXPECT_EQ(wrong_key.code, 1);
  EXPECT_NE(wrong_key.err.find("is not signed with this key"), std::string::npos) << wrong_key.err;

  // A payload changed in the origin folder keeps the old signature, which no
  // longer proves it: refresh would otherwise sign whatever was planted.
  Envelope envelope = open_envelope(published);
  Json planted = parse_json_text(envelope.payload);
  planted["sequence"] = 99;
  Json forged = Json::object();
  forged["payload"] = base64_encode(compact_json(planted));
  // The opened envelope holds the signature as raw bytes, so it is encoded again, unchanged,
  // beside the altered payload.
  forged["signature"] = base64_encode(envelope.signature);
  testbench::write_file_bytes(head_file(), compact_json(forged));
  Outcome tampered = refresh();
  EXPECT_EQ(tampered.code, 1);
  EXPECT_NE(tampered.err.find("is not signed with this key"), std::string::npos) << tampered.err;
  EXPECT_EQ(read_file_text(head_file()), compact_json(forged)) << "left as it was";

  fs::remove(head_file());
  Outcome missing = refresh();
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(head_file()));
}

// A head signed before heads expired, as large as launchers read: the
// expiry that refresh adds would take it past that, and every player would
// then get "Manifesto de atualização muito grande.".
TEST_F(HeadExpiry, RefreshRefusesAHeadThatItsExpiryMakesLargerThanLaunchersRead) {
  ASSERT_EQ(release().code, 0);
  Json payload = head();
  payload.erase("expires");
  // The empty note is in place before measuring, so its name and quotes are already part of the
  // bare size.
  payload["note"] = "";
  const std::size_t bare = compact_json(payload).size();
  // The search ends at the largest payload whose sealed form still fits the limit, leaving no room
  // for another field.
  std::size_t size = bare;
  while (sealed_size(size + 1) <= FEED_HEAD_LIMIT) ++size;
  // Each letter adds one byte to the JSON text: with a bare size of 300 and a target of 1000, the
  // note gets 700 letters.
  payload["note"] = std::string(size - bare, 'n');
  // The head is sealed with the fixture's own key, so refresh cannot refuse it for its signature
  // and the size must be the reason.
  write_signed_document(head_file(), seal(compact_json(payload), SigningKey::load(key())));
  const std::string published = read_file_text(head_file());
  ASSERT_LE(published.size(), FEED_HEAD_LIMIT);

  const Outcome refreshed = refresh();
  EXPECT_EQ(refreshed.code, 1) << refreshed.out;
  EXPECT_NE(refreshed.err.find("launcher/latest.json"), std::string::npos) << refreshed.err;
  // Comparing inside EXPECT_TRUE keeps two very long texts out of the failure message.
  EXPECT_TRUE(read_file_text(head_file()) == published);
}

}  // namespace
}  // namespace pallion::publish
