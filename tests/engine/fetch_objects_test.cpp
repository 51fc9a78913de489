// The parallel object fetch against the workbench origin over TLS: real
// downloads, real unpacking, real staged files.
#include "engine/fetch_objects.hpp"
#include "engine/unpack.hpp"

#include <gtest/gtest.h>

#include <zlib.h>
#include "support/test_files.hpp"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/download.hpp"
#include "engine/update_error.hpp"
#include "support/digest.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using testbench::Certificates;
using testbench::Fault;
using testbench::Origin;

// The tests compare these texts whole to tell one kind of failure from another, so a change of
// wording in the engine has to be made here too.
constexpr const char* UNCONFIRMED = "O servidor não confirmou o trecho solicitado do download.";
constexpr const char* WRONG_SIZE = "Tamanho incorreto no arquivo recebido.";
constexpr const char* UNVERIFIED = "O arquivo recebido falhou na verificação. Tente novamente.";
constexpr const char* CORRUPT = "O arquivo recebido está corrompido. Tente novamente.";

// Starts from a default Fault and lets the lambda set just the fields a test cares about.
template <class Set>
Fault with(Set set) {
  Fault fault;
  set(fault);
  return fault;
}

// No feed and no key are set, because the tests hand their rows straight to fetch_objects and
// never read a head or a manifest.
UpdaterOptions test_options(const std::string& origin, ProgressCallback progress) {
  UpdaterOptions options;
  options.origin = origin;
  options.progress = std::move(progress);
  options.ca_bundle = Certificates::shared().ca_pem;
  return options;
}

struct ProgressCall {
  std::string message;
  std::int64_t done, total;
};

// Holds a served folder behind an origin and an Updater working in a second folder. A test
// publishes objects and gets rows back, sorts the rows into groups and passes them to failure_of,
// which stages them below stage_. The progress calls made on the way are collected for later
// checks.
class FetchObjectsTest : public ::testing::Test {
 protected:
  FetchObjectsTest()
      : origin_({.root = served_.path()}),
        updater_(install_.path(), test_options(origin_.url("/updates/"),
                                               [this](const std::string& message, std::int64_t done,
                                                      std::int64_t total) {
                                                 // Progress can arrive from several fetch threads, so
                                                 // the list is guarded. on_progress_ runs with the
                                                 // lock still held, which means a hook runs one at a
                                                 // time and must not call calls(): that would lock
                                                 // the same non-recursive mutex twice.
                                                 std::lock_guard guard(mutex_);
                                                 calls_.push_back({message, done, total});
                                                 if (on_progress_) on_progress_(done);
                                               })),
        stage_(updater_.work / "stage-7") {}

  // Publishes `object` at /updates/objects/<name> and gives a row that
  // stages `content` from it at `path`.
  ReleaseRow publish(const std::string& path, const std::string& content, int method,
                     std::optional<std::string> object = std::nullopt) {
    // Method 8 packs the content as raw deflate, and other methods store it as it is. A test that
    // passes its own object can publish bytes that do not match the row's digest or size.
    if (!object) object = method == 8 ? testbench::raw_deflate_bytes(content) : content;
    // The name comes from the digest of the object as sent, not of the unpacked content, so a
    // deflated and a stored copy of one file get different addresses.
    const std::string name = sha256_hex(*object);
    testbench::write_file_bytes(served_.path() / "updates" / "objects" / name, *object);
    ReleaseRow row;
    row.path = path;
    row.sha256 = sha256_hex(content);
    row.size = content.size();
    row.object = origin_.url("/updates/objects/" + name);
    row.object_size = object->size();
    row.method = method;
    return row;
  }

  // Rebuilds the path the origin records, from the last slash of the object's address onward.
  std::string target_of(const ReleaseRow& row) {
    return "/updates/objects/" + row.object->substr(row.object->rfind('/') + 1);
  }

  // The part file is named after the digest of the unpacked content, so rows with equal content
  // share one part file even when their paths or methods differ.
  fs::path raw_of(const ReleaseRow& row) { return updater_.work / (row.sha256 + ".part"); }

  // An empty string means success. A cancellation must also be caught here as an UpdateError,
  // since one test compares its message. Any other exception escapes and fails the test.
  std::string failure_of(const std::vector<ObjectGroup>& groups) {
    try {
      fetch_objects(updater_, groups, stage_);
      return "";
    } catch (const UpdateError& failure) {
      return failure.what();
    }
  }

  std::vector<ProgressCall> calls() {
    std::lock_guard guard(mutex_);
    return calls_;
  }

  // Members are built in this order. The origin needs served_, the progress lambda uses the mutex,
  // the list and the hook, and stage_ is derived from updater_.work, so each must come after what
  // it uses.
  TempFolder served_, install_;
  Origin origin_;
  std::mutex mutex_;
  std::vector<ProgressCall> calls_;
  std::function<void(std::int64_t)> on_progress_;
  Updater updater_;
  fs::path stage_;
};

TEST_F(FetchObjectsTest, FetchObjects_SharedContent_IsDownloadedOnceAndCopied) {
  const std::string content = testbench::random_bytes(100000, 1);
  ReleaseRow first = publish("_internal/a.bin", content, 8);
  ReleaseRow second = first, third = first;
  second.path = "_internal/sub/b.bin";
  third.path = "duskwander/deep/c.bin";
  // The object's size is counted once although three rows use it, because only one download
  // happens. Progress then ends with done equal to total.
  updater_.total_bytes = static_cast<std::int64_t>(first.object_size);

  EXPECT_EQ(failure_of({{first, second, third}}), "");
  for (const char* name : {"_internal/a.bin", "_internal/sub/b.bin", "duskwander/deep/c.bin"}) {
    EXPECT_TRUE(testbench::read_file_text(stage_ / name) == content) << name;
  }
  EXPECT_EQ(origin_.requests().size(), 1u);
  EXPECT_EQ(testbench::read_file_text(raw_of(first)).size(), first.object_size)
      << "kept until the run ends well";

  // The rows are counted when the group ends, all three in one step.
  std::set<std::string> labels;
  for (const auto& call : calls()) labels.insert(call.message);
  EXPECT_EQ(labels,
            (std::set<std::string>{"Baixando arquivos (0/3)…", "Baixando arquivos (3/3)…"}));
  const auto last = calls().back();
  EXPECT_EQ(last.message, "Baixando arquivos (3/3)…");
  EXPECT_EQ(last.done, static_cast<std::int64_t>(first.object_size));
  EXPECT_EQ(last.total, static_cast<std::int64_t>(first.object_size));
  // The row counter exists only while a fetch is running and must be gone afterwards, also after a
  // failure.
  EXPECT_FALSE(updater_.parallel.has_value());
}

TEST_F(FetchObjectsTest, FetchObjects_RepresentativeAlreadyStaged_FetchesNothingButCopies) {
  const std::string content = testbench::random_bytes(3000, 2);
  ReleaseRow first = publish("_internal/a.bin", content, 0);
  ReleaseRow second = first;
  second.path = "_internal/b.bin";
  testbench::write_file_bytes(stage_ / "_internal" / "a.bin", content);
  // The first row's file already has the right content and serves as the source for the copy. The
  // second holds other bytes, so its mere presence must not be taken as finished.
  testbench::write_file_bytes(stage_ / "_internal" / "b.bin", "an older copy");

  EXPECT_EQ(failure_of({{first, second}}), "");
  EXPECT_TRUE(origin_.requests().empty());
  EXPECT_FALSE(fs::exists(raw_of(first)));
  EXPECT_TRUE(testbench::read_file_text(stage_ / "_internal" / "b.bin") == content);
}

TEST_F(FetchObjectsTest, FetchObjects_EmptyObject_NeedsNoRequest) {
  ReleaseRow stored = publish("_internal/empty.txt", "", 0);
  EXPECT_EQ(failure_of({{stored}}), "");
  EXPECT_EQ(fs::file_size(stage_ / "_internal" / "empty.txt"), 0u);
  // An empty part file is still created, so the later steps find a file to unpack.
  EXPECT_EQ(fs::file_size(raw_of(stored)), 0u);

  ReleaseRow deflated = stored;
  deflated.path = "_internal/other.txt";
  // Even an empty raw deflate stream takes two bytes for its final block, so an object of zero
  // bytes can never be a complete one. The row keeps object_size 0, and therefore this too fails
  // without a request.
  deflated.method = 8;
  EXPECT_EQ(failure_of({{deflated}}), UNVERIFIED) << "an empty input never ends a deflate stream";
  EXPECT_TRUE(origin_.requests().empty());
}

TEST_F(FetchObjectsTest, FetchObjects_ManyGroups_StageEveryRowOverAtMostSixConnections) {
  std::vector<ObjectGroup> groups;
  std::map<std::string, std::string> expected;
  std::int64_t total = 0;
  for (int index = 0; index < 40; ++index) {
    // Sizes run from 1000 bytes to 1000 + 7919 * 39 = 309841, and each seed is different, so no
    // two groups share an object and 40 requests are due. With index % 3, 14 of them are stored
    // and 26 deflated.
    const std::string content = testbench::random_bytes(1000 + 7919 * index, 100 + index);
    const std::string path = "_internal/data/" + std::to_string(index) + ".bin";
    groups.push_back({publish(path, content, index % 3 == 0 ? 0 : 8)});
    expected[path] = content;
    // The total adds up object sizes, the bytes that travel, and not the unpacked sizes. The
    // downloaded counter is compared with it below.
    total += static_cast<std::int64_t>(groups.back()[0].object_size);
  }
  updater_.total_bytes = total;

  EXPECT_EQ(failure_of(groups), "");
  for (const auto& [path, content] : expected)
    EXPECT_TRUE(testbench::read_file_text(stage_ / path) == content) << path;
  EXPECT_EQ(updater_.downloaded.load(), total);

  // A set keeps each connection number once, so 40 requests over at most six numbers show that
  // connections are reused between objects.
  std::set<int> connections;
  for (const auto& record : origin_.requests()) connections.insert(record.connection);
  EXPECT_EQ(origin_.requests().size(), 40u);
  EXPECT_LE(connections.size(), 6u) << "one kept connection per fetch thread";
  EXPECT_LE(updater_.pools.size(), 6u);

  for (const auto& call : calls()) {
    EXPECT_TRUE(call.message.starts_with("Baixando arquivos (")) << call.message;
    EXPECT_TRUE(call.message.ends_with("/40)…")) << call.message;
    EXPECT_EQ(call.total, total);
  }
  EXPECT_EQ(calls().back().message, "Baixando arquivos (40/40)…");
  EXPECT_FALSE(updater_.parallel.has_value());
}

TEST_F(FetchObjectsTest, FetchObjects_ContentFailures_KeepTheirMessagesAndCleanUp) {
  const std::string content = testbench::random_bytes(50000, 3);
  const struct {
    const char* name;
    std::string object;
    int method;
    const char* message;
  } cases[] = {
      {"a deflate bomb", testbench::raw_deflate_bytes(std::string(32 << 20, 'b')), 8, WRONG_SIZE},
      {"a malformed deflate stream", std::string(20000, '\xff'), 8, CORRUPT},
      {"a digest that differs", testbench::random_bytes(50000, 4), 0, UNVERIFIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    updater_.cancel->clear();
    ReleaseRow row = publish("_internal/x/file.bin", content, c.method, c.object);
    EXPECT_EQ(failure_of({{row}}), c.message);
    EXPECT_FALSE(fs::exists(raw_of(row)));
    EXPECT_FALSE(fs::exists(temporary_path(stage_, row)));
    EXPECT_FALSE(fs::exists(stage_ / "_internal" / "x" / "file.bin"));
    EXPECT_TRUE(updater_.cancel->is_set()) << "a failure stops the other tasks";
    EXPECT_FALSE(updater_.parallel.has_value());
  }
}

// Six large objects download at once; the window cancels after about half
// a MiB. Every thread stops within one more piece, the groups not yet started
// send nothing, and a later fetch resumes every part file.
TEST_F(FetchObjectsTest, FetchObjects_CancelledDuringSixDownloads_LeavesResumablePartFiles) {
  // Large enough that no thread can finish before the cancel reaches it:
  // the threshold plus the piece that crosses it plus one more piece.
  constexpr std::uint64_t OBJECT = 3 << 19;
  std::vector<ObjectGroup> groups;
  // Eight groups for six threads, so two are still waiting when the cancel comes.
  for (int index = 0; index < 8; ++index) {
    groups.push_back({publish("_internal/big/" + std::to_string(index),
                              testbench::random_bytes(OBJECT, 40 + index), 0)});
  }
  // Stays at -1 if the hook never cancels, which the ASSERT after the fetch turns into a failure.
  std::atomic<std::int64_t> at_cancel{-1};
  on_progress_ = [this, &at_cancel](std::int64_t done) {
    // Later calls may still arrive after the cancel. The is_set test keeps them from overwriting
    // the count taken at that moment, on which the limit for the kept bytes rests.
    if (done >= (512 << 10) && !updater_.cancel->is_set()) {
      at_cancel = updater_.downloaded.load();
      updater_.cancel->set();
    }
  };
  EXPECT_EQ(failure_of(groups), Cancelled::MESSAGE);
  ASSERT_GE(at_cancel.load(), 0);

  std::uint64_t kept = 0;
  std::set<std::string> asked;
  for (const auto& record : origin_.requests()) asked.insert(record.target);
  for (std::size_t index = 0; index < groups.size(); ++index) {
    const auto& row = groups[index][0];
    const auto raw = raw_of(row);
    const auto length = fs::exists(raw) ? fs::file_size(raw) : 0;
    EXPECT_LT(length, row.size);
    if (length > 0) {
      // What was kept must be an exact prefix of the object, or resuming would build a damaged
      // file. substr(1) drops the leading slash, since joining an absolute path would discard the
      // served folder.
      EXPECT_TRUE(
          testbench::read_file_text(raw) ==
          testbench::read_file_text(served_.path() / target_of(row).substr(1)).substr(0, length));
    }
    kept += length;
    EXPECT_EQ(asked.count(target_of(row)), index < 6 ? 1u : 0u) << index;
  }
  EXPECT_LE(kept, static_cast<std::uint64_t>(at_cancel.load()) + 6 * DOWNLOAD_PIECE);

  // The hook would cancel the second fetch as well, once its progress passed the threshold.
  on_progress_ = nullptr;
  updater_.cancel->clear();
  origin_.clear_requests();
  EXPECT_EQ(failure_of(groups), "");
  for (const auto& group : groups) {
    EXPECT_EQ(digest(stage_ / group[0].path), group[0].sha256);
  }
  std::uint64_t fetched = 0;
  for (const auto& record : origin_.requests()) {
    for (const auto& [name, value] : record.headers) {
      if (name != "Range") continue;
      // "bytes=" is six characters long, so "bytes=1000-" gives first = 1000, and the request
      // accounts for 1572864 - 1000 = 1571864 bytes.
      const auto first = std::stoull(value.substr(6, value.find('-') - 6));
      fetched += OBJECT - first;
    }
  }
  // Requests without a Range header add nothing to the sum, so it reaches 8 * 1572864 = 12582912
  // only if every object is asked for with one, those starting at byte 0 included.
  EXPECT_EQ(fetched + kept, 8 * OBJECT) << "every kept byte was used, none fetched twice";
}

// The group waited on fails while five others download slowly: they stop at
// their next piece, keep what they received, and the fetch fails with the
// first group's own message rather than with the cancellation.
TEST_F(FetchObjectsTest, FetchObjects_WaitedGroupFails_StopsTheOthersWithItsOwnMessage) {
  std::vector<ObjectGroup> groups;
  groups.push_back({publish("_internal/refused", testbench::random_bytes(1000, 60), 0)});
  // The stall gives the other five time to receive something before the 416 answer arrives, and
  // their drip keeps them from finishing by then. Both halves are needed for the size checks at
  // the end.
  origin_.fault(target_of(groups[0][0]), with([](Fault& f) {
                  f.stall_seconds = 0.4;
                  f.status = 416;
                }));
  for (int index = 0; index < 5; ++index) {
    groups.push_back({publish("_internal/slow/" + std::to_string(index),
                              testbench::random_bytes(100000, 61 + index), 0)});
    origin_.fault(target_of(groups.back()[0]), with([](Fault& f) { f.drip_seconds = 0.002; }));
  }
  EXPECT_EQ(failure_of(groups), UNCONFIRMED);
  // The failing group sets the same flag that a user's cancel does, and this is how the other
  // threads learn to stop.
  EXPECT_TRUE(updater_.cancel->is_set());
  for (std::size_t index = 1; index < groups.size(); ++index) {
    const auto raw = raw_of(groups[index][0]);
    ASSERT_TRUE(fs::exists(raw)) << index;
    EXPECT_GT(fs::file_size(raw), 0u) << index;
    EXPECT_LT(fs::file_size(raw), 100000u) << index;
    EXPECT_FALSE(fs::exists(stage_ / groups[index][0].path)) << index;
  }
}

TEST(ParallelLabel, CountsRowsDoneOfRowsInAll) {
  EXPECT_EQ(parallel_label(RowCount{0, 0}), "Baixando arquivos (0/0)…");
  EXPECT_EQ(parallel_label(RowCount{12, 345}), "Baixando arquivos (12/345)…");
}

}  // namespace
}  // namespace pallion
