/*
 * Starts a local origin server on a temporary folder and checks its answers through a raw HTTP
 * client. A test built on OriginTest creates its Origin on root(), scripts faults by path where it
 * needs them, then sends requests with get, which reuses the caller's probe and its connection, or
 * get_once, which makes a new probe per call. A fault or gzip mark has to be set before the
 * request it should shape. The tests then compare the answer, the request log or the connection
 * count. The last ones cover TLS verification and the shared certificates.
 */
#include "support/origin.hpp"

#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>
#include <zlib.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/durable_file.hpp"
#include "support/http_probe.hpp"
#include "support/symbolic_link.hpp"
#include "support/temp_folder.hpp"

namespace pallion::testbench {
namespace {

using Clock = std::chrono::steady_clock;

const std::string DIGITS = "0123456789";

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Inflates a whole gzip body in 4096-byte steps. A damaged or truncated body ends the loop with
// another result than Z_STREAM_END, which is reported as a test failure, and the bytes decoded so
// far are returned.
std::string gunzip(const std::string& bytes) {
  z_stream stream{};
  // 15 is the largest window size, and adding 16 makes zlib expect a gzip header and trailer
  // instead of the zlib wrapper.
  EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  // The cast is needed where zlib declares next_in without const; inflate does not write to its
  // input.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[4096];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    // avail_out is what inflate left unused, so the difference is the number of bytes produced in
    // this round. The last round is usually a partial one.
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  EXPECT_EQ(result, Z_STREAM_END);
  return out;
}

// A served folder with one ten-byte file, and helpers that talk to an
// origin through the raw probe.
class OriginTest : public ::testing::Test {
 protected:
  // Runs before each test body, so digits.bin is in place before any Origin is started on the
  // folder.
  OriginTest() {
    std::filesystem::create_directory(root());
    write_file(root() / "digits.bin", DIGITS);
  }

  // A folder below the temporary one, not the temporary one itself, so that a test can put a file
  // beside the root that must stay out of reach.
  std::filesystem::path root() const { return folder_.path() / "root"; }

  // Trusts the test CA and checks the certificate against 127.0.0.1. The body limit, 64 << 20, is
  // 64 MiB. A longer timeout can be passed by a test that has to wait for the server.
  static HttpProbe probe_for(const Origin& origin, double timeout = 30) {
    return HttpProbe({.port = origin.port(),
                      .tls = true,
                      .ca_file = Certificates::shared().ca_pem,
                      .server_name = "127.0.0.1",
                      .timeout_seconds = timeout,
                      .body_limit = 64 << 20});
  }

  // Sends Host first and then the extra headers in the order given. The same probe can be passed
  // again to see whether the connection survives.
  static ProbeAnswer get(HttpProbe& probe, const Origin& origin, const std::string& target,
                         HeaderList extra = {}) {
    HeaderList headers{{"Host", origin.host()}};
    headers.insert(headers.end(), extra.begin(), extra.end());
    return probe.send("GET", target, headers);
  }

  // The probe lives for this one call, so no connection carries over to the next request.
  ProbeAnswer get_once(const Origin& origin, const std::string& target, HeaderList extra = {}) {
    HttpProbe probe = probe_for(origin);
    return get(probe, origin, target, std::move(extra));
  }

  TempFolder folder_;
};

// One request for digits.bin and the answer it must get. The file holds its own offsets as text,
// so bytes 2 to 5 read "2345".
struct RangeCase {
  const char* range;  // nullptr for no Range header
  int status;
  const char* content_range;  // nullptr when the answer has none
  std::string body;
};

TEST_F(OriginTest, Ranges_AnswerPartOrUnsatisfiable) {
  Origin origin({.root = root()});
  HttpProbe probe = probe_for(origin);
  const RangeCase cases[] = {
      {nullptr, 200, nullptr, DIGITS},          {"bytes=2-5", 206, "bytes 2-5/10", "2345"},
      {"bytes=7-", 206, "bytes 7-9/10", "789"}, {"bytes=8-100", 206, "bytes 8-9/10", "89"},
      {"bytes=-3", 206, "bytes 7-9/10", "789"}, {"bytes=10-", 416, "bytes */10", ""},
      {"bytes=5-2", 200, nullptr, DIGITS},
  };
  // The rows share one probe, so an answer with a wrong length would also upset the rows after it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range ? c.range : "no range");
    HeaderList extra;
    if (c.range) extra.emplace_back("Range", c.range);
    ProbeAnswer answer = get(probe, origin, "/digits.bin", extra);
    EXPECT_EQ(answer.status, c.status);
    // Comparing optionals checks absence too: a 200 or a row with nullptr must carry no
    // Content-Range at all.
    EXPECT_EQ(answer.header("Content-Range"),
              c.content_range ? std::optional<std::string>(c.content_range) : std::nullopt);
    EXPECT_EQ(answer.body, c.body);
    // This holds for 416 as well, where the body is empty and the header must say 0.
    EXPECT_EQ(answer.header("Content-Length"), std::to_string(c.body.size()));
    EXPECT_TRUE(answer.complete);
    EXPECT_TRUE(answer.keep_alive);
  }
  // All seven requests, the 416 among them, went over a single connection.
  EXPECT_EQ(origin.connections_accepted(), 1);
}

TEST_F(OriginTest, Answer_HeadersComeInOneOrder) {
  Origin origin({.root = root()});
  origin.fault("/digits.bin", {.extra_headers = {{"X-One", "1"}}});
  // The range 0-0 is inclusive and so asks for one byte, which gives Content-Length 1 and a total
  // of 10.
  ProbeAnswer answer = get_once(origin, "/digits.bin", {{"Range", "bytes=0-0"}});
  const HeaderList expected{{"Content-Type", "application/octet-stream"},
                            {"Content-Length", "1"},
                            {"Content-Range", "bytes 0-0/10"},
                            {"Accept-Ranges", "bytes"},
                            {"X-One", "1"}};
  // Compares the whole list, so names, spelling, order and the absence of further headers are all
  // checked. The scripted header comes last.
  EXPECT_EQ(answer.headers, expected);
}

TEST_F(OriginTest, Head_SendsHeadersWithoutBody) {
  Origin origin({.root = root()});
  HttpProbe probe = probe_for(origin);
  ProbeAnswer head = probe.send("HEAD", "/digits.bin", {{"Host", origin.host()}});
  EXPECT_EQ(head.status, 200);
  // The length is that of the body a GET would bring, 10, although none is sent.
  EXPECT_EQ(head.header("Content-Length"), "10");
  EXPECT_EQ(head.body, "");
  EXPECT_TRUE(head.keep_alive);
  // A body sent after the head would be read here as a broken status line.
  EXPECT_EQ(get(probe, origin, "/digits.bin").body, DIGITS);
}

TEST_F(OriginTest, MissingFileOrFolder_Answers404) {
  std::filesystem::create_directory(root() / "folder");
  Origin origin({.root = root()});
  EXPECT_EQ(get_once(origin, "/nothing.bin").status, 404);
  EXPECT_EQ(get_once(origin, "/folder").status, 404);
  // The target "/" decodes to an empty relative path, which stands for the root folder itself, and
  // a folder is not served.
  EXPECT_EQ(get_once(origin, "/").status, 404);
}

TEST_F(OriginTest, PercentEscapes_AreDecoded) {
  write_file(root() / "a b.txt", "spaced");
  Origin origin({.root = root()});
  ProbeAnswer answer = get_once(origin, "/a%20b.txt");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "spaced");
}

TEST_F(OriginTest, PathOutsideRoot_IsRefused) {
  write_file(folder_.path() / "secret.txt", "secret");
  std::filesystem::create_directory(root() / "sub");
  // The link lies inside the root but points outside it. Creating links can be forbidden on a
  // system, and then the test is skipped.
  if (!testbench::make_symlink(folder_.path() / "secret.txt", root() / "link.txt"))
    GTEST_SKIP() << "no symbolic links here";
  Origin origin({.root = root()});
  // The ".." segments come plain, with escaped dots in either letter case, and with escaped
  // slashes, so a check made before decoding would miss some of them.
  for (const char* target : {"/../secret.txt", "/sub/../../secret.txt", "/%2e%2e/secret.txt",
                             "/sub/..%2f..%2fsecret.txt", "/sub/%2E%2E/%2e%2e/secret.txt"}) {
    SCOPED_TRACE(target);
    ProbeAnswer answer = get_once(origin, target);
    EXPECT_EQ(answer.status, 400);
    // The targets themselves contain "secret", so this also fails if the refusal repeats the
    // requested path.
    EXPECT_EQ(answer.body.find("secret"), std::string::npos);
  }
  ProbeAnswer linked = get_once(origin, "/link.txt");
  // The target text is well formed, so it is not a 400. The refusal comes from where the link
  // leads.
  EXPECT_EQ(linked.status, 403);
  EXPECT_NE(linked.body, "secret");
}

TEST_F(OriginTest, OtherMethods_Answer405) {
  Origin origin({.root = root()});
  HttpProbe probe = probe_for(origin);
  ProbeAnswer answer =
      probe.send("DELETE", "/digits.bin", {{"Host", origin.host()}, {"Content-Length", "0"}});
  // The file must still be there afterwards: the method is refused without being carried out.
  EXPECT_EQ(answer.status, 405);
  EXPECT_TRUE(std::filesystem::exists(root() / "digits.bin"));
}

TEST_F(OriginTest, Gzip_BodyDecodesToFile) {
  std::string text;
  // Two thousand similar lines compress well, which the size comparison below relies on.
  for (int i = 0; i < 2000; ++i) text += "{\"line\":" + std::to_string(i) + "}\n";
  write_file(root() / "doc.json", text);
  Origin origin({.root = root()});
  origin.gzip("/doc.json");
  ProbeAnswer answer = get_once(origin, "/doc.json", {{"Accept-Encoding", "gzip"}});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.header("Content-Encoding"), "gzip");
  // The length counts the compressed bytes that are sent, not the size of the file.
  EXPECT_EQ(answer.header("Content-Length"), std::to_string(answer.body.size()));
  EXPECT_LT(answer.body.size(), text.size());
  EXPECT_EQ(gunzip(answer.body), text);
  ProbeAnswer plain = get_once(origin, "/digits.bin");
  // The mark belongs to /doc.json alone; another path, asked for without Accept-Encoding, comes
  // unencoded.
  EXPECT_EQ(plain.header("Content-Encoding"), std::nullopt);
}

TEST_F(OriginTest, StatusFault_AppliesForItsTimesThenStops) {
  Origin origin({.root = root()});
  // Two requests use the fault up, and the third gets the file again. With no body scripted, the
  // answer carries a short text naming the status.
  origin.fault("/digits.bin", {.status = 503, .times = 2});
  HttpProbe probe = probe_for(origin);
  for (int i = 0; i < 2; ++i) {
    ProbeAnswer answer = get(probe, origin, "/digits.bin");
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.body, "status 503\n");
  }
  EXPECT_EQ(get(probe, origin, "/digits.bin").status, 200);
}

TEST_F(OriginTest, Fault_IsClearedAndMatchesPathWithQuery) {
  Origin origin({.root = root()});
  // No times value is given, so the fault stays in force for every matching request until
  // clear_faults. It is stored by path, and a query in the request does not hinder the match.
  origin.fault("/digits.bin", {.status = 500});
  EXPECT_EQ(get_once(origin, "/digits.bin?x=1").status, 500);
  EXPECT_EQ(get_once(origin, "/digits.bin").status, 500);
  origin.clear_faults();
  EXPECT_EQ(get_once(origin, "/digits.bin").status, 200);
}

TEST_F(OriginTest, Redirect_SendsLocation) {
  Origin origin({.root = root()});
  // With no status given a redirect becomes 302, while the next fault keeps its own 301. Neither
  // target has to exist: /moved.bin is not in the root and is still answered by its fault.
  origin.fault("/digits.bin", {.redirect_to = "/elsewhere.bin"});
  origin.fault("/moved.bin", {.status = 301, .redirect_to = "https://example.invalid/x"});
  ProbeAnswer found = get_once(origin, "/digits.bin");
  EXPECT_EQ(found.status, 302);
  EXPECT_EQ(found.header("Location"), "/elsewhere.bin");
  ProbeAnswer moved = get_once(origin, "/moved.bin");
  EXPECT_EQ(moved.status, 301);
  EXPECT_EQ(moved.header("Location"), "https://example.invalid/x");
}

TEST_F(OriginTest, IgnoreRange_AnswersWholeBody) {
  Origin origin({.root = root()});
  origin.fault("/digits.bin", {.ignore_range = true});
  ProbeAnswer answer = get_once(origin, "/digits.bin", {{"Range", "bytes=2-5"}});
  // The Range header is valid and would give 206 without the fault. Here it is treated as if it
  // had not been sent.
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, DIGITS);
  EXPECT_EQ(answer.header("Content-Range"), std::nullopt);
}

TEST_F(OriginTest, ContentRangeFault_ReplacesHeaderOnly) {
  Origin origin({.root = root()});
  // The false header names 0-3 while the body holds bytes 2 to 5. Both spans are four bytes long,
  // so the length gives no hint of the mismatch.
  origin.fault("/digits.bin", {.content_range = "bytes 0-3/10"});
  ProbeAnswer answer = get_once(origin, "/digits.bin", {{"Range", "bytes=2-5"}});
  EXPECT_EQ(answer.status, 206);
  EXPECT_EQ(answer.header("Content-Range"), "bytes 0-3/10");
  EXPECT_EQ(answer.body, "2345");
}

TEST_F(OriginTest, NoContentLength_BodyEndsWithConnection) {
  Origin origin({.root = root()});
  origin.fault("/digits.bin", {.no_content_length = true});
  HttpProbe probe = probe_for(origin);
  ProbeAnswer answer = get(probe, origin, "/digits.bin");
  EXPECT_EQ(answer.header("Content-Length"), std::nullopt);
  EXPECT_EQ(answer.body, DIGITS);
  // Without a length the close is the regular end of the body, so the probe counts the answer as
  // complete, in contrast to a cut body.
  EXPECT_TRUE(answer.complete) << answer.failure;
  EXPECT_FALSE(answer.keep_alive);
  get(probe, origin, "/digits.bin");
  // Connections are numbered from 1. The second request had to open a new one, since closing the
  // first was what ended its body.
  EXPECT_EQ(origin.requests().at(1).connection, 2);
}

TEST_F(OriginTest, CloseConnectionFault_ForcesNewConnection) {
  Origin origin({.root = root()});
  // The fault applies once, so the first answer closes its connection and the next two requests
  // share the second one.
  origin.fault("/digits.bin", {.close_connection = true, .times = 1});
  HttpProbe probe = probe_for(origin);
  ProbeAnswer first = get(probe, origin, "/digits.bin");
  EXPECT_EQ(first.header("Connection"), "close");
  EXPECT_EQ(first.body, DIGITS);
  EXPECT_FALSE(first.keep_alive);
  get(probe, origin, "/digits.bin");
  get(probe, origin, "/digits.bin");
  auto log = origin.requests();
  // ASSERT stops the test here if an entry is missing, before the log is indexed.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].connection, 1);
  EXPECT_EQ(log[1].connection, 2);
  EXPECT_EQ(log[2].connection, 2);
  EXPECT_EQ(origin.connections_accepted(), 2);
}

TEST_F(OriginTest, ClientAsksClose_ServerClosesAfterAnswer) {
  Origin origin({.root = root()});
  HttpProbe probe = probe_for(origin);
  ProbeAnswer answer = get(probe, origin, "/digits.bin", {{"Connection", "close"}});
  // The server repeats the client's wish in its answer and then closes, so the next request is
  // logged on connection 2.
  EXPECT_EQ(answer.header("Connection"), "close");
  EXPECT_FALSE(answer.keep_alive);
  get(probe, origin, "/digits.bin");
  EXPECT_EQ(origin.requests().at(1).connection, 2);
}

TEST_F(OriginTest, CutAfter_ClosesInsideBody) {
  Origin origin({.root = root()});
  // The cut counts bytes of the body sent, not of the file. Range 1-8 announces 8 bytes starting
  // at "1", and the connection closes after "1234".
  origin.fault("/digits.bin", {.cut_after = 4});
  ProbeAnswer answer = get_once(origin, "/digits.bin", {{"Range", "bytes=1-8"}});
  EXPECT_EQ(answer.status, 206);
  EXPECT_EQ(answer.header("Content-Length"), "8");
  EXPECT_EQ(answer.body, "1234");
  // Four of eight announced bytes arrived, so the probe returns what it has, marks it incomplete
  // and gives a reason.
  EXPECT_FALSE(answer.complete);
  EXPECT_FALSE(answer.failure.empty());
}

TEST_F(OriginTest, Stall_DelaysAnswerWithoutHoldingOthers) {
  Origin origin({.root = root()});
  origin.fault("/slow.bin", {.stall_seconds = 0.4, .body = "late"});
  // The stalled request runs on its own thread, so that this one can ask for another path in the
  // meantime.
  auto stalled = std::async(std::launch::async, [&] {
    // The clock starts before the request is sent, so the measured time covers the whole stall and
    // cannot come out shorter than it.
    auto start = Clock::now();
    ProbeAnswer answer = get_once(origin, "/slow.bin");
    return std::make_pair(answer, seconds_since(start));
  });
  ProbeAnswer other = get_once(origin, "/digits.bin");
  EXPECT_EQ(other.body, DIGITS);
  auto [answer, waited] = stalled.get();
  EXPECT_EQ(answer.body, "late");
  EXPECT_GE(waited, 0.4);
}

TEST_F(OriginTest, Destructor_ReturnsWhileStallInProgress) {
  // Held by pointer so that the test can destroy the server at a chosen moment, while the client
  // is still waiting.
  auto origin = std::make_unique<Origin>(Origin::Options{.root = root()});
  origin->fault("/digits.bin", {.stall_seconds = 600});
  // The probe's own timeout is as long as the stall, so it does not end the wait before the server
  // does.
  HttpProbe probe = probe_for(*origin, 600);
  auto stalled = std::async(std::launch::async, [&] {
    try {
      // Host is a fixed text here because the origin is destroyed by the other thread while this
      // request runs, and must not be read from this one.
      probe.send("GET", "/digits.bin", {{"Host", "127.0.0.1"}});
      return std::string("answered");
    } catch (const ProbeError& failure) {
      return std::string(failure.what());
    }
  });
  while (origin->requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The loop above has seen the request in the log, so the server has it in hand when the
  // destructor starts.
  auto start = Clock::now();
  origin.reset();
  // Waiting out the stall would take 600 seconds. The bound of 30 is wide enough for a slow
  // machine and still tells the two apart.
  EXPECT_LT(seconds_since(start), 30.0);
  // The client must get a ProbeError, not an answer, once the server is gone.
  EXPECT_NE(stalled.get(), "answered");
}

TEST_F(OriginTest, Drip_SendsOneByteAtATime) {
  Origin origin({.root = root()});
  ProbeAnswer plain = get_once(origin, "/digits.bin");
  // Gives the measure for the dripped answer: undisturbed, the ten bytes arrive in one piece.
  EXPECT_EQ(plain.body_pieces, 1u);
  origin.fault("/digits.bin", {.drip_seconds = 0.02});
  auto start = Clock::now();
  ProbeAnswer dripped = get_once(origin, "/digits.bin");
  EXPECT_EQ(dripped.body, DIGITS);
  EXPECT_TRUE(dripped.complete);
  EXPECT_EQ(dripped.body_pieces, DIGITS.size());
  // Ten bytes have nine pauses between them, so at least 0.18 seconds must pass.
  EXPECT_GE(seconds_since(start), 0.02 * (DIGITS.size() - 1));
}

TEST_F(OriginTest, Endless_BodyNeverEnds) {
  Origin origin({.root = root()});
  origin.fault("/digits.bin", {.endless = true});
  // The body has no end, so the probe's limit of 100000 bytes is what stops the reading.
  HttpProbe probe({.port = origin.port(), .body_limit = 100000});
  ProbeAnswer answer = get(probe, origin, "/digits.bin");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.header("Content-Length"), std::nullopt);
  EXPECT_FALSE(answer.complete);
  EXPECT_FALSE(answer.failure.empty());
  // More than 30 bytes are needed for the comparison below, which shows that the file is repeated
  // from its start.
  EXPECT_GT(answer.body.size(), 3 * DIGITS.size());
  EXPECT_EQ(answer.body.substr(0, 30), DIGITS + DIGITS + DIGITS);
}

TEST_F(OriginTest, BodyFault_ReplacesFileAndKeepsRanges) {
  Origin origin({.root = root()});
  // There is no such file in the root: a scripted body stands in for one and is cut by ranges like
  // one. Its nine characters give the total in "bytes 0-3/9".
  origin.fault("/none.bin", {.body = "replaced!"});
  ProbeAnswer whole = get_once(origin, "/none.bin");
  EXPECT_EQ(whole.status, 200);
  EXPECT_EQ(whole.body, "replaced!");
  ProbeAnswer part = get_once(origin, "/none.bin", {{"Range", "bytes=0-3"}});
  EXPECT_EQ(part.status, 206);
  EXPECT_EQ(part.body, "repl");
  EXPECT_EQ(part.header("Content-Range"), "bytes 0-3/9");
}

TEST_F(OriginTest, ExtraHeaders_AddOrReplace) {
  Origin origin({.root = root()});
  origin.fault("/digits.bin",
               {.extra_headers = {{"X-Scripted", "yes"}, {"content-type", "text/x-test"}}});
  ProbeAnswer answer = get_once(origin, "/digits.bin");
  EXPECT_EQ(answer.header("X-Scripted"), "yes");
  int types = 0;
  // Counts both spellings, because looking a header up by name would not reveal a duplicate.
  for (const auto& [name, value] : answer.headers)
    if (name == "content-type" || name == "Content-Type") ++types;
  EXPECT_EQ(types, 1);
  EXPECT_EQ(answer.header("Content-Type"), "text/x-test");
  EXPECT_EQ(answer.body, DIGITS);
}

TEST_F(OriginTest, RequestLog_KeepsExactHeaders) {
  Origin origin({.root = root()});
  HttpProbe probe = probe_for(origin);
  // Mixed case, a double space inside a value and a name given twice in different case: a log that
  // tidied or merged headers would differ from this list.
  const HeaderList sent{{"Host", origin.host()},
                        {"range", "bytes=0-1"},
                        {"Accept-Encoding", "identity"},
                        {"X-MiXeD", "a  b,c"},
                        {"accept-encoding", "gzip"}};
  probe.send("GET", "/digits.bin?q=1", sent);
  probe.send("HEAD", "/digits.bin", {{"Host", origin.host()}});
  auto log = origin.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].method, "GET");
  // The target is logged as sent, with its query, though the file was found without it.
  EXPECT_EQ(log[0].target, "/digits.bin?q=1");
  EXPECT_EQ(log[0].headers, sent);
  EXPECT_EQ(log[0].connection, 1);
  EXPECT_EQ(log[1].method, "HEAD");
  EXPECT_EQ(log[1].connection, 1);
  origin.clear_requests();
  EXPECT_TRUE(origin.requests().empty());
}

TEST_F(OriginTest, PlainHttp_ServesWithoutTls) {
  Origin origin({.root = root(), .tls = false});
  EXPECT_EQ(origin.url("/digits.bin"),
            "http://127.0.0.1:" + std::to_string(origin.port()) + "/digits.bin");
  // Both sides have to turn TLS off, as each has its own option for it.
  HttpProbe probe({.port = origin.port(), .tls = false});
  ProbeAnswer answer = get(probe, origin, "/digits.bin", {{"Range", "bytes=0-1"}});
  EXPECT_EQ(answer.status, 206);
  EXPECT_EQ(answer.body, "01");
}

TEST_F(OriginTest, Url_NamesHttpsHostAndPort) {
  Origin origin({.root = root()});
  // host() includes the port, so it serves both as the Host header and as the middle of a URL.
  EXPECT_EQ(origin.host(), "127.0.0.1:" + std::to_string(origin.port()));
  EXPECT_EQ(origin.url("/updates/a"), "https://" + origin.host() + "/updates/a");
}

// One handshake: the certificate the server shows, the name the client expects and the CA it
// trusts, with the exact OpenSSL result that must follow.
struct CertCase {
  ServerCert cert;
  const char* name;
  bool other_ca;  // trust the untrusted CA instead of the test CA
  long verify;    // X509_V_OK when the handshake must succeed
};

TEST_F(OriginTest, Certificates_VerifyOnlyWhereTheyShould) {
  // Each refused certificate differs in one respect. WRONG_HOST passes for "wrong.invalid" and
  // UNKNOWN_CA passes once its own CA is trusted, which shows that nothing else is wrong with
  // them. A numeric address and a host name give different mismatch codes.
  const CertCase cases[] = {
      {ServerCert::GOOD, "127.0.0.1", false, X509_V_OK},
      {ServerCert::GOOD, "localhost", false, X509_V_OK},
      {ServerCert::GOOD, "wrong.invalid", false, X509_V_ERR_HOSTNAME_MISMATCH},
      {ServerCert::EXPIRED, "127.0.0.1", false, X509_V_ERR_CERT_HAS_EXPIRED},
      {ServerCert::EXPIRED, "localhost", false, X509_V_ERR_CERT_HAS_EXPIRED},
      {ServerCert::WRONG_HOST, "127.0.0.1", false, X509_V_ERR_IP_ADDRESS_MISMATCH},
      {ServerCert::WRONG_HOST, "localhost", false, X509_V_ERR_HOSTNAME_MISMATCH},
      {ServerCert::WRONG_HOST, "wrong.invalid", false, X509_V_OK},
      {ServerCert::UNKNOWN_CA, "127.0.0.1", false, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
      {ServerCert::UNKNOWN_CA, "127.0.0.1", true, X509_V_OK},
      {ServerCert::GOOD, "127.0.0.1", true, X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY},
  };
  const Certificates& made = Certificates::shared();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " kind " + std::to_string(static_cast<int>(c.cert)) +
                 (c.other_ca ? " other CA" : ""));
    // The certificate is chosen when the server is constructed, so each row starts its own.
    Origin origin({.root = root(), .cert = c.cert});
    HttpProbe probe({.port = origin.port(),
                     .ca_file = c.other_ca ? made.other_ca_pem : made.ca_pem,
                     .server_name = c.name});
    if (c.verify == X509_V_OK) {
      // Connecting separately keeps a failed handshake apart from a failed request. The request
      // after it shows that the connection is usable.
      EXPECT_NO_THROW(probe.connect());
      EXPECT_EQ(get(probe, origin, "/digits.bin").body, DIGITS);
    } else {
      EXPECT_THROW(probe.connect(), ProbeError);
    }
    // Checked after a failed connect too, so a handshake that broke for some other reason does not
    // pass as the expected refusal.
    EXPECT_EQ(probe.verify_result(), c.verify);
  }
}

TEST(Certificates, Shared_FilesExistOnce) {
  const Certificates& made = Certificates::shared();
  // The same address means the same object: later calls do not make a second set.
  EXPECT_EQ(&made, &Certificates::shared());
  for (const auto& path :
       {made.ca_pem, made.other_ca_pem, made.good.cert_pem, made.good.key_pem,
        made.expired.cert_pem, made.wrong_host.key_pem, made.unknown_ca.cert_pem})
    EXPECT_GT(std::filesystem::file_size(path), 0u) << path;
  EXPECT_EQ(made.good.key_pem.parent_path(), made.folder);
}

}  // namespace
}  // namespace pallion::testbench
