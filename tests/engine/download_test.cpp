// Resumable ranged downloads against the workbench origin over TLS, with its
// scripted faults and its log of every request's exact headers.
#include "engine/download.hpp"

#include <gtest/gtest.h>

#include "support/test_files.hpp"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "engine/connection_pool.hpp"
#include "engine/update_error.hpp"
#include "support/nginx_origin.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using testbench::Certificates;
using testbench::Fault;
using testbench::Origin;
using testbench::RequestRecord;

// These texts are compared whole with what() of the caught UpdateError, so rewording a message in
// the engine means changing it here too.
constexpr const char* UNCONFIRMED = "O servidor não confirmou o trecho solicitado do download.";
constexpr const char* CERTIFICATE = "Não foi possível validar o certificado HTTPS do download.";
constexpr const char* DROPPED =
    "A conexão caiu durante o download. Tente novamente para continuar.";
constexpr const char* NOT_AUTHORIZED = "Endereço não autorizado para atualização.";

// Builds a Fault inside an expression, so a table row or a call can hold one. The setter changes
// just the fields it names; the others keep their defaults.
template <class Set>
Fault with(Set set) {
  Fault fault;
  set(fault);
  return fault;
}

// Gives the first value whose name matches exactly, case included. The "(absent)" result keeps a
// header that was not sent apart from one sent empty.
std::string header(const RequestRecord& record, const std::string& name) {
  for (const auto& [key, value] : record.headers) {
    if (key == name) return value;
  }
  return "(absent)";
}

// The Updater's settings for a test origin: the test CA is trusted through
// the CA bundle, as a packaged launcher trusts its own.
UpdaterOptions test_options(const std::string& origin, ProgressCallback progress = nullptr,
                            CancelFlagPtr cancel = nullptr) {
  // The limits stay at their defaults here, and tests that need shorter ones change the returned
  // options before they build an Updater. With no cancel flag passed, the Updater still has one of
  // its own, which the tests reach through its cancel member.
  UpdaterOptions options;
  options.origin = origin;
  options.progress = std::move(progress);
  options.cancel = std::move(cancel);
  options.ca_bundle = Certificates::shared().ca_pem;
  return options;
}

struct ProgressCall {
  std::string message;
  std::int64_t done, total;
};

// Records every progress call; any thread may call it.
class ProgressLog {
 public:
  // The callback holds a bare pointer to this log, so the log must outlive the Updater that was
  // given the callback.
  ProgressCallback callback() {
    return [this](const std::string& message, std::int64_t done, std::int64_t total) {
      std::lock_guard guard(mutex_);
      calls_.push_back({message, done, total});
    };
  }
  // Returns a copy made under the lock, so a test can walk the calls without holding the mutex.
  std::vector<ProgressCall> calls() {
    std::lock_guard guard(mutex_);
    return calls_;
  }

 private:
  std::mutex mutex_;
  std::vector<ProgressCall> calls_;
};

// A resource of 600000 bytes at /updates/big (more than two body pieces)
// and a small one at /updates/small, served over TLS by a CA that only the
// Updater's CA bundle trusts.
class DownloadTest : public ::testing::Test {
 protected:
  // The initializers lean on one another: the origin needs the served folder, the Updater needs
  // the origin's address and the progress log, and part_ needs the Updater's work folder. The
  // resources are written after the origin starts, which is early enough because no request is
  // made before the test body.
  DownloadTest()
      : big_(testbench::random_bytes(600000, 1)),
        small_(testbench::random_bytes(5000, 2)),
        origin_({.root = served_.path()}),
        updater_(install_.path(), test_options(origin_.url("/updates/"), progress_.callback())),
        part_(updater_.work / "0123.part") {
    testbench::write_file_bytes(served_.path() / "updates" / "big", big_);
    testbench::write_file_bytes(served_.path() / "updates" / "small", small_);
  }

  // `start` is an offset in the resource, not in the part file. Every call writes to the same
  // part_, so a second fetch resumes from what the first left unless the test removes the file in
  // between.
  void fetch(const std::string& name, std::uint64_t start, std::uint64_t size,
             const std::string& label = "Baixando o jogo…") {
    download(updater_, origin_.url("/updates/" + name), start, size, part_, label);
  }

  // An empty string means success. Cancelled is caught here as well, being an UpdateError; an
  // exception of another type escapes and fails the test.
  std::string failure_of(const std::string& name, std::uint64_t start, std::uint64_t size) {
    try {
      fetch(name, start, size);
      return "";
    } catch (const UpdateError& failure) {
      return failure.what();
    }
  }

  // One value per logged request, in log order, so comparing the whole vector checks the number of
  // attempts as well as where each one began.
  std::vector<std::string> ranges() {
    std::vector<std::string> values;
    for (const auto& record : origin_.requests()) values.push_back(header(record, "Range"));
    return values;
  }

  // Declaration order is construction order, and destruction runs it backwards: the Updater goes
  // before the origin and the progress log it refers to, and the folders go last. Keep that order
  // when adding members.
  TempFolder served_, install_;
  std::string big_, small_;
  ProgressLog progress_;
  Origin origin_;
  Updater updater_;
  fs::path part_;
};

TEST_F(DownloadTest, Download_WholeRange_SendsExactlyRangeAndIdentity) {
  fetch("big", 0, big_.size());
  // Comparing inside EXPECT_TRUE keeps a failure from printing two 600000-byte binary strings.
  EXPECT_TRUE(testbench::read_file_text(part_) == big_);
  const auto log = origin_.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].target, "/updates/big");
  // The complete list is compared in order, so one additional header fails the test. Range ends
  // are inclusive: 600000 bytes from 0 end at 599999.
  const std::vector<std::pair<std::string, std::string>> headers = {
      {"Host", origin_.host()}, {"Range", "bytes=0-599999"}, {"Accept-Encoding", "identity"}};
  EXPECT_EQ(log[0].headers, headers);
  EXPECT_EQ(updater_.downloaded.load(), 600000);
}

TEST_F(DownloadTest, Download_Serial_ReportsTheRangesOwnCountsUnderItsLabel) {
  // With 100000 bytes already on disk, progress runs from there up to 600000, while the network
  // counter ends at 500000.
  testbench::write_file_bytes(part_, big_.substr(0, 100000));
  fetch("big", 0, big_.size(), "Atualizando arquivos (1/4)…");
  const auto calls = progress_.calls();
  ASSERT_FALSE(calls.empty());
  // Starting from the resumed length means the first call must already report more than 100000,
  // and no step may exceed one piece.
  std::int64_t previous = 100000;
  for (const auto& call : calls) {
    EXPECT_EQ(call.message, "Atualizando arquivos (1/4)…");
    EXPECT_EQ(call.total, 600000);
    EXPECT_GT(call.done, previous);
    EXPECT_LE(call.done - previous, static_cast<std::int64_t>(DOWNLOAD_PIECE));
    previous = call.done;
  }
  EXPECT_EQ(previous, 600000);
  EXPECT_EQ(updater_.downloaded.load(), 500000) << "only bytes received over the network count";
}

// A connection that keeps up fills whole pieces: each costs a cancellation
// test, a counter update and a progress call, so a few hundred bytes per
// piece would cost thousands of them per range.
TEST_F(DownloadTest, Download_ReadsWholePiecesOfTheBody) {
  const std::string large = testbench::random_bytes(4u << 20, 3);
  testbench::write_file_bytes(served_.path() / "updates" / "large", large);
  fetch("large", 0, large.size());
  std::int64_t previous = 0, largest = 0;
  for (const auto& call : progress_.calls()) {
    // The largest step must equal DOWNLOAD_PIECE: at least one read filled a piece and none went
    // past it. Smaller steps are allowed, as the last one may be a remainder.
    largest = std::max(largest, call.done - previous);
    previous = call.done;
  }
  EXPECT_EQ(previous, static_cast<std::int64_t>(large.size()));
  EXPECT_EQ(largest, static_cast<std::int64_t>(DOWNLOAD_PIECE));
  EXPECT_TRUE(testbench::read_file_text(part_) == large);
}

// A server may answer every range with a few bytes and then keep the
// connection alive with a byte now and then, under every read time-out.
// Below the minimum rate an attempt ends like a dropped connection: the
// next resumes where the part file ends, and the third gives up.
TEST_F(DownloadTest, Download_BelowTheMinimumRate_ResumesThenFailsAsDropped) {
  // At one byte per 0.2 s, a period of 1.5 s brings about 7 bytes after the first 16, far below
  // the 1024 asked for, so each attempt is ended by the rate rule.
  origin_.fault("/updates/big", with([](Fault& f) {
                  f.drip_after = 16;
                  f.drip_seconds = 0.2;
                }));
  UpdaterOptions options = test_options(origin_.url("/updates/"));
  options.limits.minimum_bytes = 1024;
  options.limits.minimum_period = std::chrono::milliseconds(1500);
  Updater slow(install_.path(), std::move(options));
  std::string outcome;
  try {
    download(slow, origin_.url("/updates/big"), 0, big_.size(), part_, "Baixando o jogo…");
  } catch (const UpdateError& failure) {
    outcome = failure.what();
  }
  EXPECT_EQ(outcome, DROPPED);
  const std::uint64_t kept = fs::file_size(part_);
  // Each of the three attempts keeps at least its first 16 bytes. How many dripped bytes join them
  // depends on timing, so this is a lower bound and the content is checked against whatever length
  // was kept.
  EXPECT_GE(kept, 3 * 16u);
  EXPECT_TRUE(testbench::read_file_text(part_) == big_.substr(0, kept));
  std::vector<std::string> asked = ranges();
  ASSERT_EQ(asked.size(), 3u);
  std::uint64_t previous_first = 0;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    // stoull stops at the dash, so "bytes=23-599999" gives 23.
    std::uint64_t first = std::stoull(asked[i].substr(std::string("bytes=").size()));
    if (i > 0) {
      EXPECT_GE(first, previous_first + 16) << asked[i];
    }
    previous_first = first;
  }
}

// A cancel that comes while a read waits on a silent server is seen when
// that read gives up. On the last attempt too it is the player's cancel,
// not the dropped connection.
TEST_F(DownloadTest, Download_CancelDuringTheLastAttemptsWait_IsTheCancel) {
  // The stall far outlasts the half-second period set below, so the attempts end by giving up on
  // silence and not by an answer.
  origin_.fault("/updates/big", with([](Fault& f) { f.stall_seconds = 60; }));
  UpdaterOptions options = test_options(origin_.url("/updates/"));
  options.limits.minimum_period = std::chrono::milliseconds(500);
  Updater silent(install_.path(), std::move(options));
  // Waiting for the third logged request places the cancel inside the last attempt. Set earlier,
  // it would be seen between attempts and the case under test would not arise.
  std::thread player([&] {
    while (origin_.requests().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    silent.cancel->set();
  });
  std::string outcome;
  try {
    download(silent, origin_.url("/updates/big"), 0, big_.size(), part_, "Baixando o jogo…");
  } catch (const UpdateError& failure) {
    outcome = failure.what();
  }
  // The join comes before the assertions because ASSERT-style exits or a destroyed joinable thread
  // would end the test program; catching the failure into a string is what lets control get here.
  player.join();
  EXPECT_EQ(outcome, Cancelled::MESSAGE);
  EXPECT_EQ(origin_.requests().size(), 3u);
}

TEST_F(DownloadTest, Download_WhileParallelFetchRuns_ReportsTheParallelLabel) {
  // While `parallel` is set, progress describes the whole run: the label is built from the row
  // counts, the total is total_bytes and the done count is the shared counter. That counter starts
  // at 1000, so a 600000-byte range ends at 601000.
  updater_.total_bytes = 9000000;
  updater_.downloaded = 1000;
  {
    // `parallel` is written under the Updater's lock, the one its download code shares.
    std::lock_guard guard(updater_.lock);
    updater_.parallel = RowCount{2, 7};
  }
  fetch("big", 0, big_.size(), "never shown");
  const auto calls = progress_.calls();
  ASSERT_FALSE(calls.empty());
  for (const auto& call : calls) {
    EXPECT_EQ(call.message, "Baixando arquivos (2/7)…");
    EXPECT_EQ(call.total, 9000000);
  }
  EXPECT_EQ(calls.back().done, 601000);
}

// (bytes already in the part file, start, size) -> the Range value sent.
TEST_F(DownloadTest, Download_ResumesFromThePartFilesLength) {
  // The bytes on disk move the first position but not the last: 100 bytes held of a range at 50
  // with size 500 give 50 + 100 = 150 and 50 + 500 - 1 = 549.
  const struct {
    std::size_t had;
    std::uint64_t start, size;
    const char* range;
  } cases[] = {
      {0, 0, 500, "bytes=0-499"},      {100, 0, 500, "bytes=100-499"},
      {100, 50, 500, "bytes=150-549"}, {0, 599000, 1000, "bytes=599000-599999"},
      {700, 0, 500, "bytes=0-499"},  // longer than the range: deleted and started over
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    origin_.clear_requests();
    fs::remove(part_);
    if (c.had > 0) {
      // An overlong file is filled with 'x', so a byte wrongly kept from it would show in the
      // final comparison.
      const std::string before =
          c.had > c.size ? std::string(c.had, 'x') : big_.substr(c.start, c.had);
      testbench::write_file_bytes(part_, before);
    }
    fetch("big", c.start, c.size);
    EXPECT_TRUE(testbench::read_file_text(part_) == big_.substr(c.start, c.size));
    EXPECT_EQ(ranges(), std::vector<std::string>{c.range});
  }
}

// A power cut can keep a part file's length and lose its bytes. A resumed
// file that fails its check costs one more whole transfer, not the run; a
// fresh transfer that fails, or a second failure, stands.
TEST_F(DownloadTest, DownloadChecked_RetriesOnlyAResumedFileThatFailsItsCheck) {
  // The origin serves big_ in each row, so a row that wants small_ has a check that cannot pass.
  // The 250000 zero bytes stand for lost data: the first request resumes after them, and the
  // second starts again at 0.
  const struct {
    const char* name;
    std::string had, wanted;
    std::vector<std::string> ranges;
    bool fails;
  } cases[] = {
      {"resumed over lost bytes",
       std::string(250000, '\0'),
       big_,
       {"bytes=250000-599999", "bytes=0-599999"},
       false},
      {"resumed, then wrong again",
       std::string(250000, '\0'),
       small_,
       {"bytes=250000-599999", "bytes=0-599999"},
       true},
      {"fresh and wrong", "", small_, {"bytes=0-599999"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    origin_.clear_requests();
    fs::remove(part_);
    if (!c.had.empty()) testbench::write_file_bytes(part_, c.had);
    // The check deletes the bad file before it throws. A part file of full length counts as
    // finished, and download would make no request for it.
    const auto check = [&] {
      if (testbench::read_file_text(part_) == c.wanted) return;
      fs::remove(part_);
      throw UpdateError("wrong bytes");
    };
    std::string failure;
    try {
      download_checked(updater_, origin_.url("/updates/big"), 0, big_.size(), part_, "", check);
    } catch (const UpdateError& e) {
      failure = e.what();
    }
    EXPECT_EQ(failure, c.fails ? "wrong bytes" : "");
    EXPECT_EQ(ranges(), c.ranges);
    // After a failure that stands, no part file remains, so a later run cannot resume from bytes
    // known to be wrong.
    EXPECT_EQ(fs::exists(part_), !c.fails);
  }
}

// Two ways to have nothing left: a range of size 0, and a part file that already holds all 300
// bytes. Neither touches the network, and the first does not even create the file.
TEST_F(DownloadTest, Download_NothingLeft_MakesNoRequestNoProgressAndCountsNothing) {
  fetch("big", 0, 0);
  EXPECT_FALSE(fs::exists(part_)) << "the callers create empty part files themselves";
  testbench::write_file_bytes(part_, big_.substr(10, 300));
  fetch("big", 10, 300);
  EXPECT_TRUE(testbench::read_file_text(part_) == big_.substr(10, 300));
  EXPECT_TRUE(origin_.requests().empty());
  EXPECT_TRUE(progress_.calls().empty());
  EXPECT_EQ(updater_.downloaded.load(), 0);
}

// Only a first request may take the whole resource, and only when its
// length is exactly the range's; everything else must be the confirmed
// range. A refusal is final: one request, part file unchanged.
TEST_F(DownloadTest, Download_AcceptsOnlyTheWholeResourceOrTheConfirmedRange) {
  // With this fault the origin answers 200 with all 600000 bytes whatever range was asked for.
  const Fault whole = with([](Fault& f) { f.ignore_range = true; });
  // The row at offset 1 is refused because the body would begin one byte too early, and the
  // resumed row because 600000 bytes cannot follow the 1000 already held. In a 206 the first and
  // last positions must match, while the total after the slash may be unknown.
  const struct {
    const char* name;
    Fault fault;
    std::size_t had;
    std::uint64_t start, size;
    bool accepted;
  } cases[] = {
      {"200 to a first request, exact length", whole, 0, 0, 600000, true},
      {"200 to a first request, other length", whole, 0, 0, 500000, false},
      {"200 to a first request at an offset", whole, 0, 1, 599999, false},
      {"200 to a resumed request", whole, 1000, 0, 600000, false},
      {"200 without a length", with([](Fault& f) {
         // Without a length there is nothing to compare with the range's size before the body is
         // taken.
         f.ignore_range = true;
         f.no_content_length = true;
       }),
       0, 0, 600000, false},
      {"206 confirming another range",
       with([](Fault& f) { f.content_range = "bytes 1-500/600000"; }), 0, 0, 500, false},
      {"206 confirming without a slash", with([](Fault& f) { f.content_range = "bytes 0-499"; }), 0,
       0, 500, false},
      {"206 with any total", with([](Fault& f) { f.content_range = "bytes 0-499/*"; }), 0, 0, 500,
       true},
      {"404", with([](Fault& f) { f.status = 404; }), 0, 0, 500, false},
      {"408 on a new connection", with([](Fault& f) { f.status = 408; }), 0, 0, 500, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    origin_.clear_requests();
    origin_.fault("/updates/big", c.fault);
    fs::remove(part_);
    if (c.had > 0) testbench::write_file_bytes(part_, big_.substr(0, c.had));
    EXPECT_EQ(failure_of("big", c.start, c.size), c.accepted ? "" : UNCONFIRMED);
    // A refusal is not retried, unlike a dropped connection, which gets three attempts.
    EXPECT_EQ(origin_.requests().size(), 1u);
    if (c.accepted) {
      EXPECT_TRUE(testbench::read_file_text(part_) == big_.substr(c.start, c.size));
    } else {
      // The "(absent)" text tells a missing file from an empty one, so a refused first request
      // must not leave even an empty part file.
      EXPECT_TRUE((fs::exists(part_) ? testbench::read_file_text(part_) : "(absent)") ==
                  (c.had > 0 ? big_.substr(0, c.had) : "(absent)"));
    }
  }
}

TEST_F(DownloadTest, Download_CutBody_ResumesOnTheNextAttempt) {
  origin_.fault("/updates/big", with([](Fault& f) {
                  // The fault serves a single request, so the second attempt gets its range whole.
                  // The counter then ends at 70000 + 530000 = 600000, with no byte counted twice.
                  f.cut_after = 70000;
                  f.times = 1;
                }));
  fetch("big", 0, big_.size());
  EXPECT_TRUE(testbench::read_file_text(part_) == big_);
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=0-599999", "bytes=70000-599999"}));
  EXPECT_EQ(updater_.downloaded.load(), 600000);
}

TEST_F(DownloadTest, Download_ThreeCuts_FailAndKeepEveryByteForTheNextRun) {
  // With no `times` set the cut hits each attempt: 3 × 70000 = 210000 bytes stay on disk, and that
  // is where the next run's request begins.
  origin_.fault("/updates/big", with([](Fault& f) { f.cut_after = 70000; }));
  EXPECT_EQ(failure_of("big", 0, big_.size()), DROPPED);
  EXPECT_EQ(ranges(), (std::vector<std::string>{"bytes=0-599999", "bytes=70000-599999",
                                                "bytes=140000-599999"}));
  EXPECT_TRUE(testbench::read_file_text(part_) == big_.substr(0, 210000));

  origin_.clear_faults();
  origin_.clear_requests();
  fetch("big", 0, big_.size());
  EXPECT_TRUE(testbench::read_file_text(part_) == big_);
  EXPECT_EQ(ranges(), std::vector<std::string>{"bytes=210000-599999"});
}

// Without a length the end of the body is marked by closing the connection, so the download is
// complete once the range's bytes are in, but the next request needs a new connection.
TEST_F(DownloadTest, Download_BodyWithoutLength_CompletesButIsNotReused) {
  origin_.fault("/updates/small", with([](Fault& f) { f.no_content_length = true; }));
  fetch("small", 0, small_.size());
  EXPECT_TRUE(testbench::read_file_text(part_) == small_);
  fs::remove(part_);
  fetch("big", 0, big_.size());
  const auto log = origin_.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0].connection, log[1].connection);
}

TEST_F(DownloadTest, Download_InARow_ReusesTheThreadsConnectionUntilTheServerCloses) {
  const auto part = [this](const char* name) { return updater_.work / name; };
  download(updater_, origin_.url("/updates/small"), 0, small_.size(), part("a.part"), "");
  download(updater_, origin_.url("/updates/big"), 0, big_.size(), part("b.part"), "");
  // The close is announced with the third answer, so that request still travels on the shared
  // connection and the fourth is the first to need another.
  origin_.fault("/updates/small", with([](Fault& f) { f.close_connection = true; }));
  download(updater_, origin_.url("/updates/small"), 0, 100, part("c.part"), "");
  download(updater_, origin_.url("/updates/big"), 5, 100, part("d.part"), "");

  const auto log = origin_.requests();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[1].connection, log[0].connection);
  EXPECT_EQ(log[2].connection, log[0].connection) << "the close comes with this answer";
  EXPECT_NE(log[3].connection, log[2].connection);
  EXPECT_TRUE(testbench::read_file_text(part("d.part")) == big_.substr(5, 100));
  EXPECT_EQ(updater_.pools.size(), 1u) << "one pool for the one thread";
}

// A server may end a connection it kept idle with a 408 in place of the
// next answer. Like a silent close, that costs the attempt on the kept
// connection, and the next one brings the range on a new connection.
TEST_F(DownloadTest, Download_KeptConnectionEndedWith408_ResumesOnANewOne) {
  // This leaves an idle connection in the pool, which is what makes the 408 below retryable; on a
  // new connection the same status is a final refusal.
  fetch("small", 0, 100);
  fs::remove(part_);
  origin_.fault("/updates/big", with([](Fault& f) {
                  f.status = 408;
                  f.close_connection = true;
                  f.times = 1;
                }));
  fetch("big", 0, big_.size());
  EXPECT_TRUE(testbench::read_file_text(part_) == big_);
  const auto log = origin_.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].connection, log[0].connection);
  EXPECT_NE(log[2].connection, log[1].connection);
}

TEST_F(DownloadTest, Download_OnEachThread_KeepsItsOwnConnection) {
  // Joining at once makes the downloads run one after another, so the log order is fixed. The
  // inner lambda may capture by reference for the same reason.
  auto on_thread = [this](const char* name) {
    std::thread([&] {
      download(updater_, origin_.url("/updates/small"), 0, 100, updater_.work / name, "");
    }).join();
  };
  fetch("small", 0, 100);
  on_thread("other.part");
  // part_ already holds these 100 bytes; left in place, it would make the next fetch finish
  // without a request.
  fs::remove(part_);
  fetch("big", 0, 100);
  const auto log = origin_.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_NE(log[1].connection, log[0].connection);
  EXPECT_EQ(log[2].connection, log[0].connection);
  // The finished thread's pool stays registered beside the main thread's.
  EXPECT_EQ(updater_.pools.size(), 2u);
}

// The pool's size is its number of idle connections. Closing empties the pool but leaves the
// object in place, so the same thread's next download refills it instead of registering another.
TEST_F(DownloadTest, ClosePool_ClosesEveryIdleConnectionAndKeepsThePoolsRegistered) {
  fetch("small", 0, 100);
  ASSERT_EQ(updater_.pools.size(), 1u);
  EXPECT_EQ(updater_.pools[0]->size(), 1u);
  close_pool(updater_);
  EXPECT_EQ(updater_.pools.size(), 1u);
  EXPECT_TRUE(updater_.pools[0]->empty());
  fs::remove(part_);
  fetch("small", 0, 100);
  const auto log = origin_.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[1].connection, log[0].connection);
  EXPECT_EQ(updater_.pools[0]->size(), 1u) << "the pool fills again";
}

TEST_F(DownloadTest, Download_CancelFlag_StopsBeforeTheRequestOrTheNextPiece) {
  updater_.cancel->set();
  EXPECT_EQ(failure_of("big", 0, big_.size()), Cancelled::MESSAGE);
  EXPECT_TRUE(origin_.requests().empty());
  // The Updater built next shares this flag, so it must be clear or that download would stop
  // before its request.
  updater_.cancel->clear();

  // Set from the progress callback, as the window would between two pieces.
  Updater cancelling(install_.path(), test_options(
                                          origin_.url("/updates/"),
                                          [this](const std::string&, std::int64_t, std::int64_t) {
                                            // The first progress call comes once a piece has been
                                            // received, so the cancel is seen before the second
                                            // piece.
                                            updater_.cancel->set();
                                          },
                                          updater_.cancel));
  EXPECT_THROW(download(cancelling, origin_.url("/updates/big"), 0, big_.size(), part_, ""),
               Cancelled);
  const auto kept = testbench::read_file_text(part_);
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LE(kept.size(), DOWNLOAD_PIECE) << "one piece, then the cancel test";
  EXPECT_TRUE(kept == big_.substr(0, kept.size()));

  updater_.cancel->clear();
  origin_.clear_requests();
  // A different Updater resumes here from the same path: the part file's length alone carries the
  // state across a cancel.
  fetch("big", 0, big_.size());
  EXPECT_TRUE(testbench::read_file_text(part_) == big_);
  EXPECT_EQ(ranges(), std::vector<std::string>{"bytes=" + std::to_string(kept.size()) + "-599999"});
}

TEST_F(DownloadTest, Download_AddressOutsideTheOrigin_FailsWithoutARequest) {
  testbench::write_file_bytes(part_, "kept");
  EXPECT_THROW(
      {
        try {
          // Host and port match the origin, but the path lies outside /updates/, so the folder is
          // part of what is authorized.
          download(updater_, origin_.url("/elsewhere/big"), 0, 10, part_, "");
        } catch (const UpdateError& failure) {
          EXPECT_STREQ(failure.what(), NOT_AUTHORIZED);
          // Rethrown so that EXPECT_THROW still sees the exception after its text has been
          // checked.
          throw;
        }
      },
      UpdateError);
  EXPECT_EQ(testbench::read_file_text(part_), "kept");
  EXPECT_TRUE(origin_.requests().empty());
}

// The server went away and came back on the same port: the pooled
// connection fails and the next attempt opens a fresh one.
TEST(Download, PooledConnectionClosedByTheServer_CostsOneAttempt) {
  TempFolder served, install;
  testbench::write_file_bytes(served.path() / "updates" / "a", "abcdefghij");
  // Held by pointer so the test can shut this server down midway; its port and address are read
  // before that.
  auto first = std::make_unique<Origin>(Origin::Options{.root = served.path()});
  const auto port = first->port();
  Updater updater(install.path(), test_options(first->url("/updates/")));
  download(updater, first->url("/updates/a"), 0, 10, updater.work / "1.part", "");
  const auto url = first->url("/updates/a");
  first.reset();
  Origin second({.root = served.path(), .port = port});
  // Five bytes from offset 2 of "abcdefghij" are "cdefg", asked for as bytes 2 to 6. The new
  // server logs one request, since the attempt on the old connection never reaches it.
  download(updater, url, 2, 5, updater.work / "2.part", "");
  EXPECT_EQ(testbench::read_file_text(updater.work / "2.part"), "cdefg");
  ASSERT_EQ(second.requests().size(), 1u);
  EXPECT_EQ(header(second.requests()[0], "Range"), "bytes=2-6");
}

TEST(Download, NobodyListening_FailsAfterThreeAttempts) {
  TempFolder install;
  // Nothing listens on this port, so connecting fails each time and the player sees the same text
  // as for a connection lost midway.
  const auto port = testbench::free_local_port();
  const auto origin = "https://127.0.0.1:" + std::to_string(port) + "/updates/";
  Updater updater(install.path(), test_options(origin));
  try {
    download(updater, origin + "a", 0, 10, updater.work / "a.part", "");
    FAIL() << "no failure";
  } catch (const UpdateError& failure) {
    EXPECT_STREQ(failure.what(), DROPPED);
  }
}

TEST(Download, CertificateFailure_IsReportedAtOnce) {
  for (auto cert : {testbench::ServerCert::EXPIRED, testbench::ServerCert::UNKNOWN_CA}) {
    TempFolder served, install;
    testbench::write_file_bytes(served.path() / "updates" / "a", "abcdefghij");
    Origin origin({.root = served.path(), .cert = cert});
    Updater updater(install.path(), test_options(origin.url("/updates/")));
    try {
      download(updater, origin.url("/updates/a"), 0, 10, updater.work / "a.part", "");
      FAIL() << "no failure";
    } catch (const UpdateError& failure) {
      EXPECT_STREQ(failure.what(), CERTIFICATE);
    }
    // One attempt: the system store's handshake and the bundle's retry.
    EXPECT_EQ(origin.connections_accepted(), 2);
    // The handshake fails before any body arrives, so no part file is created.
    EXPECT_FALSE(fs::exists(updater.work / "a.part"));
  }
}

}  // namespace
}  // namespace pallion
