// Updater::signed_document against the test origin over real TLS.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "engine/update_error.hpp"
#include "engine/updater.hpp"
#include "support/base64.hpp"
#include "support/json_text.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/test_signing.hpp"

namespace pallion {
namespace {

using testbench::Certificates;
using testbench::Fault;
using testbench::Origin;
using testbench::ServerCert;

constexpr const char* TARGET = "/updates/launcher/latest.json";
constexpr const char* CERTIFICATE =
    "Não foi possível validar o certificado HTTPS. Confira a data e hora do Windows e contate o "
    "suporte se estiverem corretas.";
constexpr const char* UNREACHABLE =
    "Não foi possível conectar ao servidor de atualizações. Verifique a conexão e tente "
    "novamente.";
constexpr const char* TOO_LARGE = "Manifesto de atualização muito grande.";
constexpr const char* UNVERIFIED = "Não foi possível validar a assinatura da atualização.";
constexpr std::int64_t FEED_LIMIT = 1048576;

std::string gzip(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  if (deflate(&stream, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string random_bytes(std::size_t size) {
  std::mt19937 engine(7);
  std::string out(size, '\0');
  for (auto& c : out) c = static_cast<char>(engine());
  return out;
}

// A JSON text of exactly `size` bytes: the envelope padded with spaces.
std::string padded(std::string envelope, std::size_t size) {
  envelope.resize(size, ' ');
  return envelope;
}

Fault serve(std::string body, std::map<std::string, std::string> headers = {}) {
  Fault fault;
  fault.body = std::move(body);
  fault.extra_headers = std::move(headers);
  return fault;
}

class SignedDocumentTest : public ::testing::Test {
 protected:
  explicit SignedDocumentTest(ServerCert cert = ServerCert::GOOD, bool tls = true)
      : origin_({.root = served_.path(), .tls = tls, .cert = cert}) {}

  std::unique_ptr<Updater> updater(bool allow_http = false, TransferLimits limits = {}) {
    UpdaterOptions options;
    options.limits = limits;
    options.origin = origin_.url("/updates/");
    options.feed = origin_.url(TARGET);
    options.key = testbench::raw_public_key(key_);
    options.allow_http = allow_http;
    options.ca_bundle = Certificates::shared().ca_pem;
    return std::make_unique<Updater>(install_.path(), std::move(options));
  }

  void publish(const std::string& bytes) {
    std::filesystem::create_directories(served_.path() / "updates" / "launcher");
    std::ofstream(served_.path() / "updates" / "launcher" / "latest.json", std::ios::binary)
        << bytes;
  }

  std::string envelope(std::string_view payload) { return testbench::sign_envelope(key_, payload); }

  // The failure text of fetching the feed head, or "ok".
  std::string outcome(std::int64_t limit = FEED_LIMIT, TransferLimits limits = {}) {
    return outcome_of(*updater(false, limits), limit);
  }

  // "ok", or the failure's message, of one fetch of the document.
  std::string outcome_of(const Updater& updater, std::int64_t limit = FEED_LIMIT) {
    try {
      updater.signed_document(origin_.url(TARGET), limit);
      return "ok";
    } catch (const UpdateError& failure) {
      return failure.what();
    }
  }

  testbench::TestKey key_ = testbench::make_key();
  TempFolder served_;
  TempFolder install_;
  Origin origin_;
};

TEST_F(SignedDocumentTest, GoodEnvelope_GivesPayload) {
  publish(envelope(R"({"version":"1.2.3","protocol":2})"));
  auto document = updater()->signed_document(origin_.url(TARGET), FEED_LIMIT);
  EXPECT_EQ(document, Json::parse(R"({"version":"1.2.3","protocol":2})"));
}

TEST_F(SignedDocumentTest, Request_HasExactlyTheDocumentHeaders) {
  publish(envelope("{}"));
  updater()->signed_document(origin_.url(TARGET));
  auto log = origin_.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "GET");
  EXPECT_EQ(log[0].target, TARGET);
  const std::vector<std::pair<std::string, std::string>> expected = {{"Host", origin_.host()},
                                                                     {"Cache-Control", "no-cache"},
                                                                     {"Accept", "application/json"},
                                                                     {"Accept-Encoding", "gzip"}};
  EXPECT_EQ(log[0].headers, expected);
}

TEST_F(SignedDocumentTest, NotOk_FailsWithStatusAndFollowsNoRedirect) {
  publish(envelope("{}"));
  for (int status : {301, 302, 404, 500}) {
    SCOPED_TRACE(status);
    origin_.clear_requests();
    Fault fault;
    fault.status = status;
    if (status < 400) fault.extra_headers = {{"Location", origin_.url(TARGET)}};
    origin_.fault(TARGET, fault);
    EXPECT_EQ(outcome(),
              "Não foi possível consultar a versão (HTTP " + std::to_string(status) + ").");
    EXPECT_EQ(origin_.requests().size(), 1u);
  }
  Fault redirect;
  redirect.redirect_to = "/updates/other.json";
  origin_.fault(TARGET, redirect);
  EXPECT_EQ(outcome(), "Não foi possível consultar a versão (HTTP 302).");
}

TEST_F(SignedDocumentTest, Body_OfExactlyTheLimitPassesOneMoreFails) {
  auto good = envelope(R"({"a":1})");
  publish(padded(good, FEED_LIMIT));
  EXPECT_EQ(outcome(), "ok");
  publish(padded(good, FEED_LIMIT + 1));
  EXPECT_EQ(outcome(), TOO_LARGE);
}

TEST_F(SignedDocumentTest, Gzip_DecodedSizeBoundedByTheLimit) {
  constexpr std::int64_t LIMIT = 4096;
  auto good = envelope(R"({"a":1})");
  const std::map<std::string, std::string> gzipped = {{"Content-Encoding", "gzip"}};

  origin_.fault(TARGET, serve(gzip(padded(good, LIMIT)), gzipped));
  EXPECT_EQ(outcome(LIMIT), "ok");
  origin_.fault(TARGET, serve(gzip(padded(good, LIMIT + 1)), gzipped));
  EXPECT_EQ(outcome(LIMIT), TOO_LARGE);
  // Far more output than the bound: decoding stops at the bound.
  origin_.fault(TARGET, serve(gzip(padded(good, 100 * LIMIT)), gzipped));
  EXPECT_EQ(outcome(LIMIT), TOO_LARGE);
  // The compressed form alone is beyond limit + 1: only that much is read.
  auto bulky = gzip(envelope(base64_encode(random_bytes(2 * LIMIT))));
  ASSERT_GT(bulky.size(), static_cast<std::size_t>(LIMIT + 1));
  origin_.fault(TARGET, serve(bulky, gzipped));
  EXPECT_EQ(outcome(LIMIT), TOO_LARGE);
}

TEST_F(SignedDocumentTest, Gzip_CutStreamIsTooLargeTrailingGarbageIgnored) {
  auto compressed = gzip(envelope(R"({"a":1})"));
  const std::map<std::string, std::string> gzipped = {{"Content-Encoding", "gzip"}};
  origin_.fault(TARGET, serve(compressed.substr(0, compressed.size() - 6), gzipped));
  EXPECT_EQ(outcome(), TOO_LARGE);
  origin_.fault(TARGET, serve(compressed.substr(0, compressed.size() - 1), gzipped));
  EXPECT_EQ(outcome(), TOO_LARGE) << "the trailer cut short";
  origin_.fault(TARGET, serve(compressed + "trailing garbage", gzipped));
  EXPECT_EQ(outcome(), "ok");
  // A second member is past the end of the first, even one that holds a
  // document of its own.
  origin_.fault(TARGET, serve(compressed + gzip(envelope(R"({"b":2})")), gzipped));
  EXPECT_EQ(updater()->signed_document(origin_.url(TARGET)), Json::parse(R"({"a":1})"));
}

TEST_F(SignedDocumentTest, ContentEncoding_OnlyGzipInAnyCaseIsDecoded) {
  auto compressed = gzip(envelope(R"({"a":1})"));
  struct Case {
    const char* encoding;
    const char* expected;
  };
  for (auto [encoding, expected] :
       {Case{"GZIP", "ok"}, Case{"Gzip", "ok"}, Case{"deflate", UNVERIFIED},
        Case{"x-gzip", UNVERIFIED}, Case{"gzip, identity", UNVERIFIED}}) {
    SCOPED_TRACE(encoding);
    origin_.fault(TARGET, serve(compressed, {{"Content-Encoding", encoding}}));
    EXPECT_EQ(outcome(), expected);
  }
  // A plain body is read as it is.
  origin_.fault(TARGET, serve(envelope("{}")));
  EXPECT_EQ(outcome(), "ok");
}

// The stream's data, and the trailer's CRC-32 and length of what it holds.
TEST_F(SignedDocumentTest, CorruptGzip_IsASignatureFailure) {
  const auto compressed = gzip(envelope(R"({"a":1})"));
  for (std::size_t from_end : {compressed.size() - 12, std::size_t{8}, std::size_t{4}}) {
    SCOPED_TRACE(from_end);
    auto broken = compressed;
    const std::size_t at = compressed.size() - from_end;
    broken[at] = static_cast<char>(broken[at] ^ 0xff);
    broken[at + 1] = static_cast<char>(broken[at + 1] ^ 0xff);
    origin_.fault(TARGET, serve(broken, {{"Content-Encoding", "gzip"}}));
    EXPECT_EQ(outcome(), UNVERIFIED);
  }
}

TEST_F(SignedDocumentTest, BadEnvelopes_AreSignatureFailures) {
  const std::string payload = R"({"a":1})";
  const auto other = testbench::make_key();
  const auto good_signature = base64_encode(testbench::sign(key_, payload));
  auto with = [](const std::string& p, const std::string& s) {
    return R"({"payload":")" + p + R"(","signature":")" + s + R"("})";
  };
  const std::string payload64 = base64_encode(payload);
  const std::pair<const char*, std::string> cases[] = {
      {"not JSON", "payload"},
      {"an array", "[1,2]"},
      {"no signature", R"({"payload":")" + payload64 + R"("})"},
      {"payload a number", R"({"payload":5,"signature":")" + good_signature + R"("})"},
      {"unpadded Base64", with(payload64.substr(0, payload64.size() - 1), good_signature)},
      {"line break in Base64",
       with(payload64.substr(0, 4) + "\\n" + payload64.substr(4), good_signature)},
      {"a space in Base64",
       with(payload64, good_signature.substr(0, 8) + " " + good_signature.substr(8))},
      {"text after the padding", with(payload64 + "AAAA", good_signature)},
      {"another key", testbench::sign_envelope(other, payload)},
      {"a changed payload", with(base64_encode(R"({"a":2})"), good_signature)},
      {"a short signature", with(payload64, base64_encode(std::string(63, 'x')))},
      {"a payload that is no JSON", testbench::sign_envelope(key_, "{not json")},
      {"the payload an object", R"({"payload":{"a":1},"signature":")" + good_signature + R"("})"},
      {"an extra member nested too deep", R"({"x":)" + std::string(64, '[') + std::string(64, ']') +
                                              "," + with(payload64, good_signature).substr(1)},
      {"a signed payload nested too deep",
       testbench::sign_envelope(key_, std::string(65, '[') + std::string(65, ']'))},
  };
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    publish(body);
    EXPECT_EQ(outcome(), UNVERIFIED);
  }
}

// The payload's Base64 is decoded where it stands in the body unless JSON
// escapes stand in it; either way the same payload is proved and given.
TEST_F(SignedDocumentTest, PayloadBase64_PlainOrEscaped_GivesThePayload) {
  const std::string payload = R"({"k":"???>>>"})";  // Base64 with "/" and "+"
  const std::string payload64 = base64_encode(payload);
  ASSERT_NE(payload64.find('/'), std::string::npos);
  std::string escaped;
  for (char c : payload64) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
  const std::string signature = base64_encode(testbench::sign(key_, payload));
  const std::string tail = R"(","signature":")" + signature + R"("})";
  const std::pair<const char*, std::string> cases[] = {
      {"plain", R"({"payload":")" + payload64 + tail},
      {"after a byte order mark",
       "\xEF\xBB\xBF" + std::string(R"({"payload":")") + payload64 + tail},
      {"with escaped slashes", R"({"payload":")" + escaped + tail},
      {"with a \\u escape", R"({"payload":"\u0065)" + payload64.substr(1) + tail},
  };
  ASSERT_EQ(payload64[0], 'e');
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    publish(body);
    EXPECT_EQ(updater()->signed_document(origin_.url(TARGET)), Json::parse(payload));
  }
}

TEST_F(SignedDocumentTest, ExtraMembers_AreSkippedHoweverTheyNest) {
  const std::string nested = std::string(60, '[') + std::string(60, ']');  // to depth 64
  publish(R"({"note":{"list":[1,{"deep":)" + nested + R"(}],"s":"x"},)" +
          envelope(std::string(64, '[') + std::string(64, ']')).substr(1));
  Json given = updater()->signed_document(origin_.url(TARGET));
  for (int level = 0; level < 63; ++level) given = given.at(0);
  EXPECT_EQ(given, Json::array());
}

// A document that comes too slowly ends like a dropped connection: below
// the minimum rate, or not whole by its deadline although every byte keeps
// the rate.
TEST_F(SignedDocumentTest, SlowDrip_EndsAsAConnectionFailure) {
  using std::chrono::milliseconds;
  publish(envelope(R"({"a":1})"));
  origin_.fault(TARGET, [] {
    Fault fault;
    fault.drip_seconds = 0.1;
    return fault;
  }());
  const std::pair<const char*, TransferLimits> cases[] = {
      {"below the minimum rate", {.minimum_bytes = 1024, .minimum_period = milliseconds(400)}},
      {"past the whole-request deadline",
       {.minimum_bytes = 1,
        .minimum_period = milliseconds(60000),
        .document_base = milliseconds(600),
        .document_rate = std::int64_t{1} << 40}},
  };
  for (const auto& [name, limits] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(outcome(FEED_LIMIT, limits), UNREACHABLE);
  }
}

// A player who cancels while a document still comes (a slow line, or an
// origin that drips it) is not kept waiting for its deadline: the read stops
// at the next piece that arrives.
TEST_F(SignedDocumentTest, CancelWhileTheBodyComes_StopsTheRead) {
  publish(envelope(R"({"a":1})"));
  Fault drip;
  drip.drip_seconds = 0.2;
  origin_.fault(TARGET, drip);
  // Without the cancel the read would end here, as a dropped connection.
  const TransferLimits limits{.minimum_bytes = 1,
                              .minimum_period = std::chrono::milliseconds(60000),
                              .document_base = std::chrono::milliseconds(30000),
                              .document_rate = std::int64_t{1} << 40};
  auto made = updater(false, limits);
  std::thread player([&] {
    while (origin_.requests().empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    made->cancel->set();
  });
  const std::string result = outcome_of(*made);
  player.join();
  EXPECT_EQ(result, Cancelled::MESSAGE);
  EXPECT_EQ(origin_.requests().size(), 1u);
}

// A silent origin sends nothing for the cancel to be seen between; when its
// read then times out, the run ends as the player asked, not as a failed
// connection, whether the request went on a new connection or an idle one.
TEST_F(SignedDocumentTest, CancelWhileTheServerIsSilent_EndsAsCancelled) {
  publish(envelope(R"({"a":1})"));
  const TransferLimits limits{.minimum_bytes = 1,
                              .minimum_period = std::chrono::milliseconds(1500)};
  for (const bool idle : {false, true}) {
    SCOPED_TRACE(idle ? "on an idle connection" : "on a new connection");
    origin_.clear_faults();
    origin_.clear_requests();
    auto made = updater(false, limits);
    if (idle) {
      ASSERT_EQ(outcome_of(*made), "ok");
    }
    const std::size_t before = origin_.requests().size();
    Fault silent;
    silent.stall_seconds = 600;
    origin_.fault(TARGET, silent);
    std::thread player([&] {
      while (origin_.requests().size() == before)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      made->cancel->set();
    });
    const std::string result = outcome_of(*made);
    player.join();
    EXPECT_EQ(result, Cancelled::MESSAGE);
  }
}

TEST_F(SignedDocumentTest, Utf16AndUtf32_PayloadsAndEnvelopesAreRead) {
  // {"a":"é"} in UTF-16 LE with a byte-order mark.
  const std::string utf16le("\xff\xfe{\0\"\0a\0\"\0:\0\"\0\xe9\0\"\0}\0", 20);
  publish(envelope(utf16le));
  EXPECT_EQ(updater()->signed_document(origin_.url(TARGET)), Json::parse(R"({"a":"é"})"));

  // The envelope itself in UTF-32 BE without a mark.
  std::string wide;
  for (char c : envelope("[true]")) wide += std::string(3, '\0') + c;
  publish(wide);
  EXPECT_EQ(updater()->signed_document(origin_.url(TARGET)), Json::parse("[true]"));
}

TEST_F(SignedDocumentTest, AnyJsonValue_IsGiven) {
  publish(envelope("\xef\xbb\xbf\"text\""));
  EXPECT_EQ(updater()->signed_document(origin_.url(TARGET)), Json("text"));
}

TEST_F(SignedDocumentTest, CaKnownOnlyToTheBundle_AcceptedAfterOneFailedHandshake) {
  publish(envelope("{}"));
  EXPECT_EQ(outcome(), "ok");
  // The system store does not know the test CA: the first handshake fails.
  EXPECT_EQ(origin_.connections_accepted(), 2);
  EXPECT_EQ(origin_.requests().size(), 1u);
}

TEST_F(SignedDocumentTest, BodyCutShort_IsAConnectionFailure) {
  publish(envelope(R"({"a":1})"));
  Fault cut;
  cut.cut_after = 10;
  origin_.fault(TARGET, cut);
  EXPECT_EQ(outcome(), UNREACHABLE);
}

TEST_F(SignedDocumentTest, Cancelled_BeforeAnyTraffic) {
  publish(envelope("{}"));
  auto made = updater();
  made->cancel->set();
  EXPECT_THROW(made->signed_document(origin_.url(TARGET)), Cancelled);
  EXPECT_TRUE(origin_.requests().empty());
  EXPECT_EQ(origin_.connections_accepted(), 0);
}

TEST_F(SignedDocumentTest, AddressOutsideOrigin_RefusedWithoutTraffic) {
  publish(envelope("{}"));
  try {
    updater()->signed_document(origin_.url("/elsewhere/latest.json"));
    ADD_FAILURE() << "an address outside the origin was fetched";
  } catch (const UpdateError& failure) {
    EXPECT_STREQ(failure.what(), "Endereço não autorizado para atualização.");
  }
  EXPECT_EQ(origin_.connections_accepted(), 0);
}

TEST_F(SignedDocumentTest, InARow_ShareOneConnectionUntilItCannotCarryTheNext) {
  publish(envelope("{}"));
  auto made = updater();
  const auto fetch = [&] { return made->signed_document(origin_.url(TARGET), FEED_LIMIT); };
  fetch();
  fetch();
  origin_.fault(TARGET, serve(padded(envelope("{}"), 4 * FEED_LIMIT)));
  EXPECT_THROW(fetch(), UpdateError) << "read only up to the limit";
  origin_.clear_faults();
  fetch();
  Fault closing;
  closing.close_connection = true;
  origin_.fault(TARGET, closing);
  fetch();
  origin_.clear_faults();
  EXPECT_EQ(fetch(), Json::object());

  const auto log = origin_.requests();
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[1].connection, log[0].connection);
  EXPECT_EQ(log[2].connection, log[0].connection);
  EXPECT_NE(log[3].connection, log[2].connection) << "a body left unread ends its connection";
  EXPECT_EQ(log[4].connection, log[3].connection) << "the close comes with this answer";
  EXPECT_NE(log[5].connection, log[4].connection);
}

// A server may end a connection it kept idle with a 408 in place of the
// next answer: like a silent close, that costs the idle connection, not the
// document.
TEST_F(SignedDocumentTest, KeptConnectionEndedWith408_CostsNoDocument) {
  publish(envelope("{}"));
  auto made = updater();
  EXPECT_EQ(outcome_of(*made), "ok");
  Fault timeout;
  timeout.status = 408;
  timeout.close_connection = true;
  timeout.times = 1;
  origin_.fault(TARGET, timeout);
  EXPECT_EQ(outcome_of(*made), "ok");
  const auto log = origin_.requests();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].connection, log[0].connection);
  EXPECT_NE(log[2].connection, log[1].connection);
}

class SignedDocumentBadCertificate : public SignedDocumentTest,
                                     public ::testing::WithParamInterface<ServerCert> {
 protected:
  SignedDocumentBadCertificate() : SignedDocumentTest(GetParam()) {}
};

TEST_P(SignedDocumentBadCertificate, GivesTheCertificateMessage) {
  publish(envelope("{}"));
  EXPECT_EQ(outcome(), CERTIFICATE);
  EXPECT_TRUE(origin_.requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Certificates, SignedDocumentBadCertificate,
                         ::testing::Values(ServerCert::EXPIRED, ServerCert::WRONG_HOST,
                                           ServerCert::UNKNOWN_CA));

class SignedDocumentPlain : public SignedDocumentTest {
 protected:
  SignedDocumentPlain() : SignedDocumentTest(ServerCert::GOOD, false) {}
};

TEST_F(SignedDocumentPlain, HttpOrigin_WorksWhenAllowed) {
  publish(envelope(R"({"plain":true})"));
  EXPECT_EQ(updater(true)->signed_document(origin_.url(TARGET)), Json::parse(R"({"plain":true})"));
  try {
    updater(false)->signed_document(origin_.url(TARGET));
    ADD_FAILURE() << "plain HTTP without allow_http";
  } catch (const UpdateError& failure) {
    EXPECT_STREQ(failure.what(), "Endereço não autorizado para atualização.");
  }
}

TEST(SignedDocument, RefusedConnection_IsAConnectionFailure) {
  TempFolder served, install;
  std::string origin;
  {
    Origin closed({.root = served.path()});
    origin = closed.url("/updates/");
  }
  UpdaterOptions options;
  options.origin = origin;
  options.key = testbench::raw_public_key(testbench::make_key());
  options.ca_bundle = Certificates::shared().ca_pem;
  Updater updater(install.path(), std::move(options));
  try {
    updater.signed_document(origin + "launcher/latest.json");
    ADD_FAILURE() << "a closed port answered";
  } catch (const UpdateError& failure) {
    EXPECT_STREQ(failure.what(), UNREACHABLE);
  }
}

// The server went away and came back on the same port: the idle connection
// fails and the document comes on a new one.
TEST(SignedDocument, IdleConnectionClosedByTheServer_CostsNoDocument) {
  TempFolder served, install;
  const auto key = testbench::make_key();
  std::filesystem::create_directories(served.path() / "updates" / "launcher");
  std::ofstream(served.path() / "updates" / "launcher" / "latest.json", std::ios::binary)
      << testbench::sign_envelope(key, R"({"n":1})");
  auto first = std::make_unique<Origin>(Origin::Options{.root = served.path()});
  const auto port = first->port();
  const auto url = first->url(TARGET);
  UpdaterOptions options;
  options.origin = first->url("/updates/");
  options.key = testbench::raw_public_key(key);
  options.ca_bundle = Certificates::shared().ca_pem;
  Updater updater(install.path(), std::move(options));
  updater.signed_document(url);
  first.reset();
  Origin second({.root = served.path(), .port = port});
  EXPECT_EQ(updater.signed_document(url), Json::parse(R"({"n":1})"));
  EXPECT_EQ(second.requests().size(), 1u);
}

}  // namespace
}  // namespace pallion
