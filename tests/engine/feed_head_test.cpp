// The feed head's signed expiry against the workbench origin over TLS: a
// stale head is refused before anything else happens, also when the game is
// up to date, and a head is judged once per run, by the clock the run is
// given.
#include "engine/feed_head.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "engine/update_error.hpp"
#include "engine/update_run.hpp"
#include "support/digest.hpp"
#include "support/failure_text.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/test_signing.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using testbench::failure_of;
using testbench::read_file_text;
using testbench::write_file_bytes;

// This is 12:00 UTC on 17 May 2031, since sys_days counts from the Unix epoch in UTC. The tests
// place their clocks around this value while the published heads carry EXPIRES_TEXT, so the two
// constants must name the same instant. Change one alone and the boundary cases no longer test the
// boundary.
const WallTime EXPIRES = sys_days(year{2031} / 5 / 17) + hours(12);
constexpr const char* EXPIRES_TEXT = "2031-05-17T12:00:00Z";

// Each case hands one head and one clock to check_head_expiry and compares the resulting failure
// text. The malformed heads run a year before EXPIRES, so their refusal comes from the value's
// form and not from the clock.
TEST(CheckHeadExpiry, RefusesAHeadAtOrPastItsExpiryAndAMalformedOne) {
  const Json fresh = {{"version", "1-0"}, {"expires", EXPIRES_TEXT}};
  // 09:00 at three hours behind UTC is 12:00 UTC, the same instant as EXPIRES, so this head meets
  // the boundary at the same clock as the one written with Z.
  const Json offset = {{"version", "1-0"}, {"expires", "2031-05-17T09:00:00-03:00"}};
  const Json without = {{"version", "1-0"}};
  const std::string invalid = "Versão de atualização inválida.";
  struct Case {
    const char* what;
    Json head;
    // The nanosecond case needs a WallTime at least that fine: a coarser time point would not
    // convert implicitly and the table would not compile. years is a duration of 365.2425 days, so
    // years(10) adds 3652.425 days, and the clock ten years ahead stands about 3622 days past the
    // expiry.
    WallTime now;
    std::string failure;  // "(none)": the head passes
  } cases[] = {
      {"a nanosecond before", fresh, EXPIRES - nanoseconds(1), "(none)"},
      {"at the instant", fresh, EXPIRES, HEAD_EXPIRED},
      {"a second after", fresh, EXPIRES + seconds(1), HEAD_EXPIRED},
      {"the same instant with an offset", offset, EXPIRES, HEAD_EXPIRED},
      {"a clock ten years ahead", fresh, EXPIRES - days(30) + years(10), HEAD_EXPIRED},
      {"a clock ten years behind", fresh, EXPIRES - years(10), "(none)"},
      {"no expiry, any clock", without, EXPIRES + years(100), "(none)"},
      {"a date without time", {{"expires", "2031-05-17"}}, EXPIRES - years(1), invalid},
      {"words", {{"expires", "next week"}}, EXPIRES - years(1), invalid},
      {"a number", {{"expires", 1937563200}}, EXPIRES - years(1), invalid},
      {"null", {{"expires", nullptr}}, EXPIRES - years(1), invalid},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of([&] { check_head_expiry(c.head, c.now); }), c.failure) << c.what;
  }
}

// A one-file release signed by hand: enough for a whole update run.
class FeedHeadRun : public testing::Test {
 protected:
  // Objects are named by digest and manifests by version, while the head always goes to the same
  // latest.json. A second call therefore replaces the head in place and leaves the earlier
  // release's object where it was.
  void publish(const std::string& version, int sequence, const std::string& client,
               std::optional<std::string> expires) {
    const fs::path updates = dir.path() / "served" / "updates";
    write_file_bytes(updates / "objects" / sha256_hex(client), client);
    // The object is the client's bytes unchanged, so one digest and one size serve for both the
    // file and its object: "client 1-0" gives 10 for size and for objectSize.
    Json row = {{"path", "PLXClient.exe"},
                {"sha256", sha256_hex(client)},
                {"size", client.size()},
                {"object", origin.url("/updates/objects/" + sha256_hex(client))},
                {"objectSize", client.size()},
                {"method", 0}};
    Json manifest = {{"version", version},
                     {"sequence", sequence},
                     {"protocol", 2},
                     {"files", Json::array({row})}};
    write_file_bytes(updates / "manifests" / (version + ".json"),
                     testbench::sign_envelope(key, compact_json(manifest)));
    Json head = {{"protocol", 2},
                 {"version", version},
                 {"sequence", sequence},
                 {"manifest", origin.url("/updates/manifests/" + version + ".json")}};
    // The expiry has to join the head before the envelope is made, because the signature is taken
    // over the text of the head as it stands then. Without a value the member is left out
    // altogether rather than set to null, which the check refuses.
    if (expires) head["expires"] = *expires;
    write_file_bytes(updates / "launcher" / "latest.json",
                     testbench::sign_envelope(key, compact_json(head)));
  }

  // Every call builds a new Updater over the same install folder, so a later run sees what an
  // earlier one left on disk but none of its memory. In update(*run_at(...)) the temporary pointer
  // lives until the end of the full expression, which keeps the Updater alive for the whole run.
  std::unique_ptr<Updater> run_at(WallClock clock, std::function<void(std::int64_t)> confirm = {}) {
    return std::make_unique<Updater>(
        install(), UpdaterOptions{.origin = origin.url("/updates/"),
                                  .feed = origin.url("/updates/launcher/latest.json"),
                                  .key = testbench::raw_public_key(key),
                                  .confirm = std::move(confirm),
                                  .ca_bundle = testbench::Certificates::shared().ca_pem,
                                  .clock = std::move(clock)});
  }

  static WallClock fixed(WallTime at) {
    return [at] { return at; };
  }

  fs::path install() const { return dir.path() / "install"; }

  // The order matters: origin takes its root from dir, so dir must be constructed first and
  // destroyed last.
  TempFolder dir;
  testbench::Origin origin{{.root = dir.path() / "served"}};
  testbench::TestKey key = testbench::make_key();
};

TEST_F(FeedHeadRun, AnExpiredHeadIsRefusedEvenWhenTheGameIsUpToDate) {
  publish("1-0", 1, "client 1-0", EXPIRES_TEXT);
  // This run, an hour before the expiry, installs the release. The next one differs from it only
  // in its clock, so the refusal can have no other cause.
  EXPECT_EQ(update(*run_at(fixed(EXPIRES - hours(1))))["version"], "1-0");
  const std::string state = read_file_text(install() / ".kvx-update" / "installed.json");

  origin.clear_requests();
  EXPECT_EQ(failure_of([&] { update(*run_at(fixed(EXPIRES))); }), HEAD_EXPIRED)
      << "never the up-to-date answer";
  // ASSERT stops the test here if the list is empty, before the next line indexes it.
  ASSERT_EQ(origin.requests().size(), 1u);
  EXPECT_EQ(origin.requests()[0].target, "/updates/launcher/latest.json");
  EXPECT_EQ(read_file_text(install() / ".kvx-update" / "installed.json"), state);
  EXPECT_EQ(read_file_text(install() / "PLXClient.exe"), "client 1-0");
}

TEST_F(FeedHeadRun, AnExpiredHeadOfANewerReleaseChangesNothing) {
  publish("1-0", 1, "client 1-0", EXPIRES_TEXT);
  update(*run_at(fixed(EXPIRES - days(2))));
  publish("1-1", 2, "client 1-1", EXPIRES_TEXT);
  origin.clear_requests();
  EXPECT_EQ(failure_of([&] { update(*run_at(fixed(EXPIRES + days(2)))); }), HEAD_EXPIRED);
  EXPECT_EQ(origin.requests().size(), 1u) << "no manifest, no object";
  EXPECT_EQ(read_file_text(install() / "PLXClient.exe"), "client 1-0");
}

// The clock passes the expiry after the head was taken, just before the
// first download: the run keeps the head it judged current and finishes;
// the next run judges again and refuses.
TEST_F(FeedHeadRun, AHeadExpiringDuringARunFinishesThatRunButNotTheNext) {
  publish("1-0", 1, "client 1-0", EXPIRES_TEXT);
  // The clock lambda shares ownership of this value with the test, so moving the time reaches
  // every Updater that holds a copy of the clock. It is atomic so that a read from another thread
  // is well defined.
  auto now = std::make_shared<std::atomic<WallTime>>(EXPIRES - seconds(1));
  WallClock clock = [now] { return now->load(); };
  bool confirmed = false;
  Json result = update(*run_at(clock, [&](std::int64_t) {
    confirmed = true;
    now->store(EXPIRES + minutes(5));
  }));
  // Without this check the test could pass with the clock never having moved past the expiry.
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(result["changed"], 1);
  EXPECT_EQ(read_file_text(install() / "PLXClient.exe"), "client 1-0");

  EXPECT_EQ(failure_of([&] { update(*run_at(clock)); }), HEAD_EXPIRED);
}

TEST_F(FeedHeadRun, AHeadWithoutExpiryIsTakenWhateverTheClock) {
  publish("1-0", 1, "client 1-0", std::nullopt);
  EXPECT_EQ(update(*run_at(fixed(EXPIRES + years(50))))["changed"], 1);
  EXPECT_EQ(read_file_text(install() / "PLXClient.exe"), "client 1-0");
}

// Without a clock of its own a run judges by the system's wall clock.
TEST_F(FeedHeadRun, FeedHeadJudgesByTheSystemClockByDefault) {
  // Built here rather than through run_at, which would fill in the clock option.
  Updater run(install(), {.origin = origin.url("/updates/"),
                          .feed = origin.url("/updates/launcher/latest.json"),
                          .key = testbench::raw_public_key(key),
                          .ca_bundle = testbench::Certificates::shared().ca_pem});
  // A day on either side of the real time is far more than the test takes to run, so neither
  // answer depends on its speed.
  const WallTime now = system_clock::now();
  publish("1-0", 1, "client 1-0", format_rfc3339(now + days(1)));
  EXPECT_EQ(feed_head(run)["version"], "1-0");
  // Only the expiry changes between the two heads. The same Updater must read and judge the head
  // again on the second call, not repeat its first answer.
  publish("1-0", 1, "client 1-0", format_rfc3339(now - days(1)));
  EXPECT_EQ(failure_of([&] { feed_head(run); }), HEAD_EXPIRED);
}

}  // namespace
}  // namespace pallion
