/*
 * Builds Updater objects in temporary folders and checks their state right after construction,
 * without starting an update run. Most tests take their options from local_origin and read the
 * public fields directly, so they pin how options and engine constants end up in an Updater.
 * Expected refusals go through message_of, which turns an UpdateError into text that can be
 * compared. The symbolic-link tests skip themselves where links cannot be made. The last test pins
 * the engine constants themselves.
 */
#include "engine/updater.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "engine/engine_constants.hpp"
#include "engine/update_error.hpp"
#include "support/symbolic_link.hpp"
#include "support/temp_folder.hpp"
#include "support/test_signing.hpp"

namespace pallion {
namespace {

// Made afresh in each run of the test program; the tests use it only as a well-formed key and
// check no signature with it.
const std::string KEY = testbench::raw_public_key(testbench::make_key());

// The address is plain http, so allow_http is set along with it. Callers get their own copy and
// may change a field, such as key or layout, before building the Updater.
UpdaterOptions local_origin() {
  UpdaterOptions options;
  options.origin = "http://127.0.0.1:1/updates/";
  options.key = KEY;
  options.allow_http = true;
  return options;
}

// Gives "no failure" when nothing is thrown, so a missing refusal shows up as a text mismatch.
// Only an UpdateError is caught; another exception type escapes and fails the calling test.
std::string message_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const UpdateError& failure) {
    return failure.what();
  }
  return "no failure";
}

TEST(Updater, Constructor_MakesRootAbsoluteAndCreatesWorkFolder) {
  TempFolder folder;
  auto previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  // The relative root must be resolved here, while the temporary folder is the current one. The
  // old current folder is back before the checks, so a root resolved later would come out wrong.
  Updater updater("game/install", local_origin());
  std::filesystem::current_path(previous);

  EXPECT_TRUE(updater.root.is_absolute());
  EXPECT_EQ(updater.root, folder.path() / "game/install");
  EXPECT_EQ(updater.work, updater.root / ".kvx-update");
  EXPECT_TRUE(std::filesystem::is_directory(updater.work));
}

TEST(Updater, Constructor_KeepsLinksInRootUnresolved) {
  TempFolder folder;
  std::filesystem::create_directory(folder.path() / "real");
  if (!testbench::make_directory_symlink(folder.path() / "real", folder.path() / "alias"))
    GTEST_SKIP() << "no symbolic links here";
  Updater updater(folder.path() / "alias", local_origin());
  // The root keeps the name the caller gave: it ends in "alias", not in the "real" folder the link
  // leads to.
  EXPECT_EQ(updater.root, folder.path() / "alias");
}

TEST(Updater, Constructor_RefusesLinkedWorkFolder) {
  TempFolder folder;
  auto root = folder.path() / "game";
  std::filesystem::create_directories(root);
  std::filesystem::create_directory(folder.path() / "elsewhere");
  if (!testbench::make_directory_symlink(folder.path() / "elsewhere", root / ".kvx-update"))
    GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(message_of([&] { Updater updater(root, local_origin()); }),
            "Pasta de atualização redirecionada.");
  // The link's target stays empty, which shows the refusal comes before anything is written
  // through the link.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "elsewhere"));

  // A dangling link is refused too, and nothing is made where it points.
  std::filesystem::remove(root / ".kvx-update");
  if (!testbench::make_directory_symlink(folder.path() / "nowhere", root / ".kvx-update"))
    GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(message_of([&] { Updater updater(root, local_origin()); }),
            "Pasta de atualização redirecionada.");
  // Creating folders through the dangling link could have made "nowhere"; exists proves that it
  // was not.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "nowhere"));
}

TEST(Updater, Defaults_FromEngineConstants) {
  TempFolder folder;
  Updater updater(folder.path());
  EXPECT_EQ(updater.origin, ORIGIN);
  EXPECT_EQ(updater.feed, FEED);
  EXPECT_EQ(updater.feed, updater.origin + "launcher/latest.json");
  EXPECT_TRUE(updater.origin.starts_with("https://") && updater.origin.ends_with("/updates/"));
  EXPECT_EQ(updater.layout.required(), DESKTOP.required());
  // An unset confirm stays an empty function, so code has to test it before calling. progress
  // differs: it gets a callable default, and the call below must simply return.
  EXPECT_FALSE(updater.confirm);
  EXPECT_FALSE(updater.allow_http);
  ASSERT_TRUE(updater.progress);
  updater.progress("nothing", 0, 0);
  ASSERT_TRUE(updater.cancel);
  EXPECT_FALSE(updater.cancel->is_set());
  // The default origin is https, so a context exists; the plain http origin in Options_AreStored
  // gets none.
  EXPECT_NE(updater.context(), nullptr);
  EXPECT_EQ(updater.downloaded.load(), 0);
  EXPECT_EQ(updater.total_bytes.load(), 0);
  EXPECT_EQ(updater.head.load(), nullptr);
  EXPECT_EQ(updater.phase.load(), nullptr);
  EXPECT_TRUE(updater.pools.empty());
  EXPECT_FALSE(updater.parallel);
}

TEST(Updater, Options_AreStored) {
  TempFolder folder;
  // flag, seen and confirmed are declared before the Updater, so they outlive the callbacks that
  // capture them by reference.
  auto flag = std::make_shared<CancelFlag>();
  std::vector<std::string> seen;
  std::int64_t confirmed = 0;
  Updater updater(folder.path(), {.origin = "http://127.0.0.1:9/updates/",
                                  .feed = "http://127.0.0.1:9/updates/head.json",
                                  .key = KEY,
                                  .progress = [&](const std::string& text, std::int64_t,
                                                  std::int64_t) { seen.push_back(text); },
                                  .cancel = flag,
                                  .allow_http = true,
                                  .layout = ANDROID,
                                  .confirm = [&](std::int64_t bytes) { confirmed = bytes; },
                                  .ca_bundle = folder.path() / "bundle.pem"});
  EXPECT_EQ(updater.origin, "http://127.0.0.1:9/updates/");
  EXPECT_EQ(updater.feed, "http://127.0.0.1:9/updates/head.json");
  // Compares pointers: the Updater shares the caller's flag object, so setting it from outside
  // reaches check_cancel.
  EXPECT_EQ(updater.cancel, flag);
  EXPECT_TRUE(updater.allow_http);
  EXPECT_EQ(updater.layout.required(), ANDROID.required());
  EXPECT_EQ(updater.ca_bundle, folder.path() / "bundle.pem");
  // Only an origin that begins with "https:" gets a context.
  EXPECT_EQ(updater.context(), nullptr);
  updater.progress("step", 1, 2);
  updater.confirm(42);
  EXPECT_EQ(seen, std::vector<std::string>{"step"});
  EXPECT_EQ(confirmed, 42);
}

TEST(Updater, Key_OfWrongLengthIsNotAnUpdateError) {
  TempFolder folder;
  // Keys are 32 bytes long; this tries the empty key and the lengths one below and one above.
  for (std::size_t size : {0, 31, 33}) {
    SCOPED_TRACE(size);
    auto options = local_origin();
    options.key = std::string(size, 'k');
    // The UpdateError handler stands before the general one, so that type is reported as a failure
    // while another std::exception passes quietly.
    try {
      Updater updater(folder.path(), options);
      ADD_FAILURE() << "a key of " << size << " bytes was taken";
    } catch (const UpdateError&) {
      ADD_FAILURE() << "an UpdateError";
    } catch (const std::exception&) {
    }
  }
}

TEST(Updater, CheckCancel_ThrowsOnlyWhenSet) {
  TempFolder folder;
  Updater updater(folder.path(), local_origin());
  EXPECT_NO_THROW(updater.check_cancel());
  updater.cancel->set();
  EXPECT_EQ(message_of([&] { updater.check_cancel(); }),
            "Atualização cancelada. Os arquivos baixados serão reaproveitados.");
  // The same failure was caught as an UpdateError by message_of above, so Cancelled can be handled
  // on its own or as an UpdateError.
  EXPECT_THROW(updater.check_cancel(), Cancelled);
  // Cancelling is not final: once the flag is cleared, the same Updater goes on working.
  updater.cancel->clear();
  EXPECT_NO_THROW(updater.check_cancel());
}

TEST(Updater, Path_AppliesThePathRulesWithItsLayout) {
  TempFolder folder;
  Updater updater(folder.path(), local_origin());
  EXPECT_EQ(updater.path(updater.root, "_internal/data.bin"),
            updater.root / "_internal" / "data.bin");
  EXPECT_THROW(updater.path(updater.root, "../outside"), UpdateError);
  // "preview" is a folder of the phone layout only.
  auto phone = local_origin();
  // The layout belongs to each Updater, so the same name passes in one and is refused in the
  // other, even with both alive.
  phone.layout = ANDROID;
  Updater android(folder.path() / "phone", phone);
  EXPECT_NO_THROW(android.path(android.root, "preview/profile.json"));
  EXPECT_THROW(updater.path(updater.root, "preview/profile.json"), UpdateError);
}

TEST(Updater, Local_GivesEachThreadItsOwnPool) {
  TempFolder folder;
  Updater updater(folder.path(), local_origin());
  bool created = false;
  // The first call in a thread makes the pool and sets created to true; the second returns the
  // same pool and sets it to false.
  auto mine = updater.local.get(&created);
  EXPECT_TRUE(created);
  EXPECT_EQ(updater.local.get(&created), mine);
  EXPECT_FALSE(created);
  std::shared_ptr<ConnectionPool> theirs;
  // join makes the write to theirs visible here. Both pools are still held by shared pointers, so
  // their addresses cannot match through reuse of freed memory.
  std::thread([&] { theirs = updater.local.get(); }).join();
  EXPECT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine);
}

TEST(EngineConstants, Values) {
  EXPECT_EQ(PROTOCOL, 2);
  EXPECT_EQ(WORKERS, 6);
  EXPECT_EQ(GAME, "PLXClient.exe");
  EXPECT_EQ(LAUNCHER, "Pallion.exe");
  ASSERT_FALSE(PUBLIC_KEYS.empty());
  EXPECT_LE(PUBLIC_KEYS.size(), 2u);
  // The same length the Updater's constructor demands of a key passed in its options.
  for (const std::string& key : PUBLIC_KEYS) EXPECT_EQ(key.size(), 32u);
}

}  // namespace
}  // namespace pallion
