// Staging a new launcher against the workbench origin over TLS: the feed
// head's launcher object, the attempt marker, the resumable archive, the
// member rule and the checks, with real archives and real files.
#include "engine/launcher_update.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "engine/launcher_digest.hpp"
#include "engine/update_error.hpp"
#include "support/digest.hpp"
#include "support/durable_file.hpp"
#include "support/failure_text.hpp"
#include "support/origin.hpp"
#include "support/raw_zip.hpp"
#include "support/symbolic_link.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/test_platform.hpp"
#include "support/zip_reader.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using testbench::failure_of;
using testbench::RawMember;
using testbench::read_file_text;
using testbench::write_file_bytes;

// The failure texts the tests tell apart: a launcher object that breaks a rule, bytes or unpacked
// files that do not match their hash, and a member that does not belong in a launcher.
constexpr const char* INVALID = "Atualização do launcher inválida.";
constexpr const char* UNVERIFIED = "O launcher recebido falhou na verificação.";
constexpr const char* UNEXPECTED = "Arquivo inesperado no launcher recebido.";
// Well formed as a digest, so it passes the rules for the object, but it matches none of the
// launchers built here.
const std::string D(64, 'd');

// Every entry under a folder, by relative name, with "/" after folders.
// Names here are UTF-8 text; Windows would read a narrow path in its ANSI
// code page.
fs::path utf8_path(const std::string& name) {
  return fs::path(std::u8string(name.begin(), name.end()));
}

// Returns a set because the iterator's order is unspecified. Names use "/" on Windows too, so one
// expected list serves on every platform.
std::set<std::string> entries_under(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder)) {
    std::u8string name = e.path().lexically_relative(folder).generic_u8string();
    names.insert(std::string(name.begin(), name.end()) + (e.is_directory() ? "/" : ""));
  }
  return names;
}

// Sets up a running launcher on disk, an origin that serves files from a folder, and an updater
// pointed at that origin. A test usually calls announce to publish an archive and get its launcher
// object, may spoil the object, and passes it to run, then looks at the result, the work folder
// and the origin's requests.
class LauncherUpdate : public testing::Test {
 protected:
  LauncherUpdate() {
    write_file_bytes(running() / "Pallion.exe", "old launcher");
    write_file_bytes(running() / "_launcher" / "cacert.pem", "old bundle");
    options.origin = origin.url("/updates/");
    options.ca_bundle = testbench::Certificates::shared().ca_pem;
    options.progress = [this](const std::string& message, std::int64_t done, std::int64_t total) {
      // The lock allows the callback to arrive on another thread than the test's. The tests read
      // the list once the run has returned.
      std::lock_guard guard(mutex);
      progress.push_back({message, done, total});
    };
    options.cancel = cancel;
    // Made last, since the options it is built from must be complete by then.
    updater = std::make_unique<Updater>(dir.path() / "install", options);
  }

  fs::path running() const { return dir.path() / "running"; }
  fs::path work() const { return updater->work; }

  // Serves an archive of these members and gives the launcher object that
  // announces it, with the digest of `files` (what the archive unpacks to).
  Json announce(const std::vector<RawMember>& members,
                const std::map<std::string, std::string>& files) {
    std::string bytes = testbench::build_zip(members).bytes;
    write_file_bytes(dir.path() / "served" / "updates" / "launcher.zip", bytes);
    // The digest is taken from a folder written directly from `files`, not from the archive, so a
    // mistake in unpacking shows up as a mismatch.
    TempFolder expected;
    for (const auto& [name, content] : files)
      write_file_bytes(expected.path() / utf8_path(name), content);
    Json object = Json::object();
    object["url"] = origin.url("/updates/launcher.zip");
    object["bytes"] = bytes.size();
    // Two hashes with different jobs: sha256 covers the archive's bytes as downloaded, digest
    // covers the tree they unpack to. Tests spoil one and leave the other right to reach a
    // particular check.
    object["sha256"] = sha256_hex(bytes);
    object["digest"] = launcher_digest(expected.path());
    return object;
  }

  Json good_launcher() {
    return announce({{.name = "Pallion.exe", .content = "new launcher"},
                     {.name = "_launcher/cacert.pem", .content = "new bundle"}},
                    {{"Pallion.exe", "new launcher"}, {"_launcher/cacert.pem", "new bundle"}});
  }

  static Json head_with(const Json& launcher) {
    Json head = Json::object();
    head["protocol"] = 2;
    head["launcher"] = launcher;
    return head;
  }

  // Gives the staged folder, or nullopt when there is nothing to stage; failures come out as
  // exceptions.
  std::optional<fs::path> run(const Json& launcher) {
    return launcher_update(*updater, head_with(launcher), running());
  }

  // The part file is named by the whole archive hash, so a test that changes sha256 must ask with
  // the changed object.
  fs::path part_for(const Json& launcher) const {
    return work() / ("launcher-" + launcher["sha256"].get<std::string>() + ".zip.part");
  }

  struct Call {
    std::string message;
    std::int64_t done, total;
  };

  // Declared first, so it is destroyed last: the origin serves from it and the updater works in
  // it.
  TempFolder dir;
  testbench::Origin origin{{.root = dir.path() / "served"}};
  CancelFlagPtr cancel = std::make_shared<CancelFlag>();
  UpdaterOptions options;
  std::unique_ptr<Updater> updater;
  std::mutex mutex;
  std::vector<Call> progress;
};

TEST_F(LauncherUpdate, StagesTheAnnouncedLauncherAndCountsTheAttempt) {
  Json launcher = good_launcher();
  std::optional<fs::path> stage = run(launcher);
  ASSERT_TRUE(stage);
  // The stage folder's name carries just the first 16 digits of the digest.
  EXPECT_EQ(*stage, work() / ("launcher-" + launcher["digest"].get<std::string>().substr(0, 16)));
  EXPECT_EQ(read_file_text(*stage / "Pallion.exe"), "new launcher");
  EXPECT_EQ(read_file_text(*stage / "_launcher" / "cacert.pem"), "new bundle");
  EXPECT_EQ(launcher_digest(*stage), launcher["digest"]);
  EXPECT_FALSE(fs::exists(part_for(launcher)));
  EXPECT_EQ(read_file_text(work() / "launcher-attempt.json"),
            R"({"digest":")" + launcher["digest"].get<std::string>() + R"(","count":1})");
  // The total counts the bytes of the archive, not those of the unpacked files.
  EXPECT_EQ(updater->total_bytes.load(), launcher["bytes"].get<std::int64_t>());
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().message, "Atualizando o launcher…");
  EXPECT_EQ(progress.back().done, launcher["bytes"]);
  EXPECT_EQ(progress.back().total, launcher["bytes"]);
  EXPECT_EQ(read_file_text(running() / "Pallion.exe"), "old launcher") << "staging only";
}

TEST_F(LauncherUpdate, NamesAreDecodedByTheirFlagAndFolderEntriesPassedOver) {
  const std::string cedilla = "\xc3\xa7";  // what CP437's 0x87 and UTF-8's C3 A7 both mean
  Json launcher = announce(
      {{.name = "Pallion.exe", .content = "exe"},
       {.name = "docs/", .content = ""},
       {.name = "_launcher/\x87.txt", .content = "cp437"},
       {.name = "_launcher/u" + cedilla + ".txt", .content = "utf8", .flags = zip::FLAG_UTF8_NAME},
       {.name = std::string("_launcher/a.dll\0junk", 20), .content = "first"},
       {.name = "_launcher/./a.dll", .content = "second"}},
      {{"Pallion.exe", "exe"},
       {"_launcher/" + cedilla + ".txt", "cp437"},
       {"_launcher/u" + cedilla + ".txt", "utf8"},
       {"_launcher/a.dll", "second"}});
  std::optional<fs::path> stage = run(launcher);
  ASSERT_TRUE(stage);
  EXPECT_EQ(entries_under(*stage),
            (std::set<std::string>{"Pallion.exe", "_launcher/", "_launcher/" + cedilla + ".txt",
                                   "_launcher/u" + cedilla + ".txt", "_launcher/a.dll"}));
  EXPECT_EQ(read_file_text(*stage / "_launcher" / "a.dll"), "second");
}

TEST_F(LauncherUpdate, NoLauncherObjectDoesNothingAtAll) {
  // A probe: the clean-up removes folders with such names, so its survival shows that the call
  // returned before cleaning anything.
  fs::create_directories(work() / "launcher-0123456789abcdef");
  Json no_key = Json::object();
  no_key["protocol"] = 2;
  for (const Json& head : std::vector<Json>{no_key, head_with(nullptr), head_with(Json::array())}) {
    EXPECT_EQ(launcher_update(*updater, head, running()), std::nullopt) << head.dump();
  }
  EXPECT_TRUE(fs::exists(work() / "launcher-0123456789abcdef"));
  EXPECT_TRUE(origin.requests().empty());
}

TEST_F(LauncherUpdate, ALauncherObjectBreakingARuleIsInvalidBeforeAnythingChanges) {
  fs::create_directories(work() / "launcher-0123456789abcdef");
  Json good = Json::object();
  good["url"] = origin.url("/updates/launcher.zip");
  good["bytes"] = 536870912;  // the largest allowed
  good["sha256"] = std::string(64, 'a');
  good["digest"] = launcher_digest(running());  // current, so nothing downloads
  // The unspoiled object must be accepted, or the cases below could fail for some reason other
  // than the key they change. It also shows that the size limit itself is allowed.
  EXPECT_EQ(run(good), std::nullopt);
  // The run above cleared this folder as an old stage, so it is made again to serve as the probe
  // for the refused objects.
  fs::create_directories(work() / "launcher-0123456789abcdef");

  struct Case {
    const char* key;
    Json value;
  };
  // 536870913 is one over the limit. The values 1.0 and true would convert to a number but are no
  // integers in JSON, and 18446744073709551615 would turn into -1 if forced into a signed 64-bit
  // integer. Hashes must be exactly 64 digits in lower case.
  const Case cases[] = {
      {"url", nullptr},
      {"url", 5},
      {"bytes", 0},
      {"bytes", -1},
      {"bytes", 536870913},
      {"bytes", 1.0},
      {"bytes", true},
      {"bytes", "100"},
      {"bytes", 18446744073709551615u},
      {"sha256", std::string(63, 'a')},
      {"sha256", std::string(65, 'a')},
      {"sha256", std::string(63, 'a') + "A"},
      {"sha256", std::string(63, 'a') + "g"},
      {"digest", std::string(63, 'a') + "F"},
      {"digest", 7},
  };
  for (const Case& c : cases) {
    Json broken = good;
    broken[c.key] = c.value;
    EXPECT_EQ(failure_of([&] { run(broken); }), INVALID) << c.key << " " << c.value.dump();
    Json missing = good;
    missing.erase(c.key);
    EXPECT_EQ(failure_of([&] { run(missing); }), INVALID) << "without " << c.key;
  }
  // The old folder is still there and no attempt is counted, so the object is checked before the
  // clean-up and before the marker is written.
  EXPECT_TRUE(fs::exists(work() / "launcher-0123456789abcdef"));
  EXPECT_FALSE(fs::exists(work() / "launcher-attempt.json"));
}

TEST_F(LauncherUpdate, ACurrentLauncherOnlyClearsOldStageFolders) {
  // Two names start with "launcher-" and must go, with what they contain; "stage-1-0" does not and
  // must stay. The files written next share the prefix, which shows that the clean-up takes
  // folders and leaves files.
  for (const char* name : {"launcher-0123456789abcdef", "launcher-x", "stage-1-0"})
    fs::create_directories(work() / name / "_launcher");
  write_file_bytes(work() / "launcher-attempt.json", "kept");
  write_file_bytes(work() / "launcher-update-error.json", "kept");
  write_file_bytes(work() / ("launcher-" + std::string(64, 'a') + ".zip.part"), "kept");
  Json launcher = good_launcher();
  // Makes the announced launcher the one already running, so there is nothing to download.
  launcher["digest"] = launcher_digest(running());
  EXPECT_EQ(run(launcher), std::nullopt);
  EXPECT_EQ(entries_under(work()),
            (std::set<std::string>{"launcher-attempt.json", "launcher-update-error.json",
                                   "launcher-" + std::string(64, 'a') + ".zip.part", "stage-1-0/",
                                   "stage-1-0/_launcher/"}));
  EXPECT_TRUE(origin.requests().empty());
}

TEST_F(LauncherUpdate, TheMarkerAllowsTwoStagingsPerDigest) {
  Json launcher = good_launcher();
  const std::string digest = launcher["digest"];
  ASSERT_TRUE(run(launcher));
  ASSERT_TRUE(run(launcher));
  EXPECT_EQ(read_file_text(work() / "launcher-attempt.json"),
            R"({"digest":")" + digest + R"(","count":2})");
  // Forgets the downloads of the first two runs, so that the check below speaks of the third
  // alone.
  origin.clear_requests();
  EXPECT_EQ(run(launcher), std::nullopt);
  EXPECT_TRUE(origin.requests().empty()) << "no download for a digest that had its attempts";

  // Another digest starts again at one.
  write_file_bytes(work() / "launcher-attempt.json", R"({"digest":")" + D + R"(","count":2})");
  EXPECT_TRUE(run(launcher));
  EXPECT_EQ(read_file_text(work() / "launcher-attempt.json"),
            R"({"digest":")" + digest + R"(","count":1})");
}

TEST_F(LauncherUpdate, AMarkerThatIsNotARecordCountsAsNone) {
  Json launcher = good_launcher();
  const std::string expected =
      R"({"digest":")" + launcher["digest"].get<std::string>() + R"(","count":1})";
  // Broken JSON, JSON that is no object, and an object without a digest. The count of 5 in the
  // last one must not carry over, or the run would be turned away.
  for (const char* text : {"{not json", "[1,2]", "{\"count\":5}"}) {
    write_file_bytes(work() / "launcher-attempt.json", text);
    EXPECT_TRUE(run(launcher)) << text;
    EXPECT_EQ(read_file_text(work() / "launcher-attempt.json"), expected) << text;
  }
}

TEST_F(LauncherUpdate, AWrongArchiveHashDeletesThePartFile) {
  Json launcher = good_launcher();
  // Well formed but wrong, so the object is accepted and the failure comes after the download.
  // Unlike a partial download, these bytes can never match, so there is nothing to resume from.
  launcher["sha256"] = std::string(64, 'e');
  EXPECT_EQ(failure_of([&] { run(launcher); }), UNVERIFIED);
  EXPECT_FALSE(fs::exists(part_for(launcher)));
  EXPECT_TRUE(fs::exists(work() / "launcher-attempt.json")) << "the attempt counts";
}

TEST_F(LauncherUpdate, AMemberOutsideTheLauncherIsRefusedAndWritesNothingOutside) {
  // Seen from the stage folder, "../x" would land in the work folder and "../../escaped.txt" in
  // the install folder. The last member has an acceptable name and is refused for its type: the
  // upper 16 bits of the external attributes hold the Unix mode, here that of a symbolic link.
  std::vector<RawMember> hostile = {
      {.name = "../x", .content = "x"},
      {.name = "../../escaped.txt", .content = "x"},
      {.name = "C:a.dll", .content = "x"},
      {.name = "/_launcher/a", .content = "x"},
      {.name = "_launcher/../../x", .content = "x"},
      {.name = "_launcher\\..\\x", .content = "x"},
      {.name = "readme.txt", .content = "x"},
      {.name = "_launcher/link",
       .content = "../../../x",
       .external_attributes = (zip::UNIX_SYMLINK | 0777) << 16},
  };
  for (const RawMember& member : hostile) {
    // An acceptable member stands before the bad one, so a refusal must also leave nothing of that
    // first file behind.
    Json launcher = announce({{.name = "_launcher/a.dll", .content = "first"}, member},
                             {{"_launcher/a.dll", "first"}});
    EXPECT_EQ(failure_of([&] { run(launcher); }), UNEXPECTED) << member.name;
    EXPECT_TRUE(fs::exists(part_for(launcher))) << "kept for the next attempt";
    fs::remove(part_for(launcher));
    // The digest is the same for every member of the list, as it covers a.dll alone. With the
    // marker left in place, the third member would find two attempts counted and return without
    // the expected failure.
    fs::remove(work() / "launcher-attempt.json");
    // Only the empty work folder may remain: this covers the stage folder as well as files that
    // climbed out of it.
    EXPECT_EQ(entries_under(dir.path() / "install"), (std::set<std::string>{".kvx-update/"}))
        << member.name;
  }
  EXPECT_FALSE(fs::exists(dir.path() / "x"));
  EXPECT_FALSE(fs::exists(dir.path() / "escaped.txt"));
}

TEST_F(LauncherUpdate, UnpackedFilesOfAnotherDigestAreRemoved) {
  Json launcher = good_launcher();
  // The archive matches its own hash, so it is downloaded and unpacked before the mismatch is
  // found. The stage must go, but the part file holds the announced bytes and stays.
  launcher["digest"] = D;
  EXPECT_EQ(failure_of([&] { run(launcher); }), UNVERIFIED);
  EXPECT_FALSE(fs::exists(work() / ("launcher-" + D.substr(0, 16))));
  EXPECT_TRUE(fs::exists(part_for(launcher)));
}

TEST_F(LauncherUpdate, AnArchiveThatIsNoZipFailsAsItselfAndLeavesNoStage) {
  write_file_bytes(dir.path() / "served" / "updates" / "launcher.zip", "not a zip archive");
  Json launcher = Json::object();
  launcher["url"] = origin.url("/updates/launcher.zip");
  // The length and the hash are right for the 17 bytes served, so the download passes and the
  // failure comes from reading the archive.
  launcher["bytes"] = 17;
  launcher["sha256"] = sha256_hex("not a zip archive");
  launcher["digest"] = D;
  try {
    run(launcher);
    ADD_FAILURE() << "staged a broken archive";
  } catch (const UpdateError& e) {
    ADD_FAILURE() << "an unreadable archive is not an engine message: " << e.what();
  } catch (const ZipError&) {
  }
  EXPECT_FALSE(fs::exists(work() / ("launcher-" + D.substr(0, 16))));
  EXPECT_TRUE(fs::exists(part_for(launcher)));
}

TEST_F(LauncherUpdate, ACancelledDownloadResumesOnTheNextRunAsTheSecondAttempt) {
  // Large enough that the first progress report comes well before the end, which leaves a part
  // file to resume.
  std::string big = testbench::random_bytes(700000, 3);
  Json launcher = announce({{.name = "Pallion.exe", .content = big}}, {{"Pallion.exe", big}});
  UpdaterOptions cancelling = options;
  cancelling.progress = [this](const std::string&, std::int64_t done, std::int64_t) {
    // Cancels as soon as some bytes have arrived. The flag is shared with the fixture's updater
    // through the copied options, so it must be cleared before the second run.
    if (done > 0) cancel->set();
  };
  // A second updater on the same install folder, so both runs see the same part file and marker.
  Updater first(dir.path() / "install", cancelling);
  EXPECT_THROW(launcher_update(first, head_with(launcher), running()), Cancelled);
  std::uintmax_t kept = fs::file_size(part_for(launcher));
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, big.size());

  cancel->clear();
  origin.clear_requests();
  std::optional<fs::path> stage = run(launcher);
  ASSERT_TRUE(stage);
  EXPECT_EQ(read_file_text(*stage / "Pallion.exe"), big);
  EXPECT_EQ(read_file_text(work() / "launcher-attempt.json"),
            R"({"digest":")" + launcher["digest"].get<std::string>() + R"(","count":2})");
  const auto requests = origin.requests();
  ASSERT_EQ(requests.size(), 1u);
  bool resumed = false;
  for (const auto& [name, value] : requests[0].headers)
    if (name == "Range") resumed = value.starts_with("bytes=" + std::to_string(kept) + "-");
  EXPECT_TRUE(resumed) << "the request continues from the kept bytes";
}

// The work folder sits in the install folder, where anyone who can write
// there could plant links: neither the clean-up of old stage folders nor the
// unpack may follow one out of the work folder.
TEST_F(LauncherUpdate, LinksPlantedInTheWorkFolderAreNotFollowed) {
  Json launcher = good_launcher();
  const fs::path stage =
      work() / ("launcher-" + launcher["digest"].get<std::string>().substr(0, 16));
  const fs::path outside = dir.path() / "outside";
  write_file_bytes(outside / "_launcher" / "cacert.pem", "someone else's");
  write_file_bytes(outside / "Pallion.exe", "someone else's");
  fs::create_directories(work() / "launcher-fedcba9876543210");
  // The links stand at three places: where the unpack will make its stage, under the name of an
  // old stage, and inside a real old stage folder, which a recursive removal would walk into.
  for (const fs::path& link : {stage, work() / "launcher-0123456789abcdef",
                               work() / "launcher-fedcba9876543210" / "_launcher"})
    if (!testbench::make_directory_symlink(outside, link)) GTEST_SKIP() << "no symbolic links here";

  std::optional<fs::path> staged = run(launcher);
  ASSERT_EQ(staged, stage);
  EXPECT_FALSE(fs::is_symlink(stage)) << "the unpack made its own folder";
  EXPECT_EQ(read_file_text(stage / "Pallion.exe"), "new launcher");
  EXPECT_EQ(launcher_digest(stage), launcher["digest"]);
  // Both files behind the links must keep their content: the unpack would have overwritten them
  // and the clean-up would have deleted them.
  EXPECT_EQ(read_file_text(outside / "Pallion.exe"), "someone else's");
  EXPECT_EQ(read_file_text(outside / "_launcher" / "cacert.pem"), "someone else's");
  EXPECT_FALSE(fs::exists(work() / "launcher-fedcba9876543210"));
}

TEST_F(LauncherUpdate, ADownloadFailureKeepsThePartFileAndCountsTheAttempt) {
  Json launcher = good_launcher();
  // The origin answers 404, so no archive arrives, yet the marker must show one attempt. Otherwise
  // a launcher that cannot be fetched would be tried without end.
  origin.fault("/updates/launcher.zip", {.status = 404});
  EXPECT_THROW(run(launcher), UpdateError);
  EXPECT_EQ(read_file_text(work() / "launcher-attempt.json"),
            R"({"digest":")" + launcher["digest"].get<std::string>() + R"(","count":1})");
}

}  // namespace
}  // namespace pallion
