// The health and news requests against the workbench origin (for broken
// servers) and against nginx (as a real game server's front would answer).
#include "launcher/gui/game_server.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "support/nginx_origin.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::launcher::gui {
namespace {

using testbench::Certificates;
using testbench::Fault;
using testbench::Origin;
using testbench::write_file_bytes;

// Options that make a request accept the test CA's certificates. The timeout keeps its default;
// tests that need a short one build their own options.
GameServerOptions trusting_test_ca() {
  return {.ca_bundle = Certificates::shared().ca_pem};
}

// update() merges at the top level only: a "title" in extra would replace the whole title object,
// not add a language to it.
Json item(const std::string& title_en, Json extra = Json::object()) {
  Json i = {{"title", {{"en", title_en}}}};
  i.update(extra);
  return i;
}

// Request targets in the order the origin logged them. Comparing the whole list also shows that no
// further request was made.
std::vector<std::string> targets(const Origin& origin) {
  std::vector<std::string> out;
  for (const auto& r : origin.requests()) out.push_back(r.target);
  return out;
}

TEST(ServerAddress, ComesFromClientJsonWhenItNamesOne) {
  struct Case {
    const char* content;  // nullptr: no file
    std::optional<std::string> address;
  };
  // The address comes back as written, with its trailing slash, and a byte order mark before the
  // JSON is accepted. An empty or non-string value, a top-level array, a missing closing brace and
  // an empty file give no address rather than an exception.
  const Case cases[] = {
      {nullptr, std::nullopt},
      {R"({"server_url":"https://play.example:8443/api/"})", "https://play.example:8443/api/"},
      {"\xEF\xBB\xBF{\"server_url\":\"http://10.0.0.2\"}", "http://10.0.0.2"},
      {R"({"server_url":""})", std::nullopt},
      {R"({"server_url":42})", std::nullopt},
      {R"({"other":"https://x"})", std::nullopt},
      {R"(["https://x"])", std::nullopt},
      {R"({"server_url":"https://x")", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    TempFolder install;
    if (c.content) write_file_bytes(install.path() / "client.json", c.content);
    EXPECT_EQ(server_address(install.path()), c.address) << (c.content ? c.content : "no file");
  }
}

TEST(ServerAddress, AFolderInPlaceOfTheFileGivesNone) {
  TempFolder install;
  std::filesystem::create_directory(install.path() / "client.json");
  EXPECT_EQ(server_address(install.path()), std::nullopt);
}

// The origin serves site_ from disk, so a test may write or replace files before or after serve(),
// even between two requests. address() needs serve() to have run, since origin_ is null until
// then. Members are destroyed in reverse order, so the origin goes before the folder it serves.
class GameServerTest : public ::testing::Test {
 protected:
  // A second call replaces the running origin and leaves references from the first one dangling,
  // which is why a loop over tls must take a new reference each turn.
  Origin& serve(bool tls) {
    origin_ = std::make_unique<Origin>(Origin::Options{.root = site_.path(), .tls = tls});
    return *origin_;
  }
  std::string address(const std::string& path) const { return origin_->url(path); }
  void news_file(const Json& document) {
    write_file_bytes(site_.path() / "launcher-news", document.dump());
  }

  TempFolder site_;
  std::unique_ptr<Origin> origin_;
};

TEST_F(GameServerTest, Health_OnlineOnlyFor200AtThePathPlusHealth) {
  write_file_bytes(site_.path() / "health", "ok");
  write_file_bytes(site_.path() / "api" / "health", "ok");
  for (bool tls : {false, true}) {
    Origin& origin = serve(tls);
    struct Case {
      std::string path;
      std::string target;
      std::string result;
    };
    // Trailing slashes are dropped before /health is added, so "/api", "/api/" and "/api//" all
    // ask for /api/health, and an empty path asks for /health. No file exists for /missing/health,
    // so that answer is not a 200.
    const Case cases[] = {
        {"", "/health", "online"},          {"/", "/health", "online"},
        {"/api/", "/api/health", "online"}, {"/api//", "/api/health", "online"},
        {"/api", "/api/health", "online"},  {"/missing/", "/missing/health", "offline"},
    };
    for (const Case& c : cases) {
      // Without this the log would still hold the earlier cases' targets, and the check for
      // exactly one request would fail.
      origin.clear_requests();
      EXPECT_EQ(request_health(address(c.path), trusting_test_ca()), c.result) << c.path;
      EXPECT_EQ(targets(origin), std::vector<std::string>{c.target}) << c.path;
    }
  }
}

TEST_F(GameServerTest, Health_AnyOtherStatusIsOffline) {
  write_file_bytes(site_.path() / "health", "ok");
  Origin& origin = serve(false);
  // 204 is a success status and still counts as offline. The health file exists, so only the
  // forced status can cause the result.
  for (int status : {204, 301, 302, 401, 500, 503}) {
    origin.fault("/health", Fault{.status = status});
    EXPECT_EQ(request_health(address("/")), "offline") << status;
  }
  origin.fault("/health", Fault{.redirect_to = "/elsewhere"});
  // The redirect's goal exists, so a client that followed it would get a 200 and report online.
  write_file_bytes(site_.path() / "elsewhere", "ok");
  origin.clear_requests();
  EXPECT_EQ(request_health(address("/")), "offline");
  EXPECT_EQ(targets(origin), std::vector<std::string>{"/health"});  // not followed
}

TEST_F(GameServerTest, Health_FailuresAreOffline) {
  write_file_bytes(site_.path() / "health", "ok");
  Origin& origin = serve(true);
  // The test CA is not trusted without its bundle.
  EXPECT_EQ(request_health(address("/")), "offline");
  // The stall of 3 seconds far exceeds the 300 ms timeout. The CA bundle is given here so that the
  // certificate cannot be what fails.
  origin.fault("/health", Fault{.stall_seconds = 3});
  EXPECT_EQ(request_health(address("/"), {.ca_bundle = Certificates::shared().ca_pem,
                                          .timeout = std::chrono::milliseconds(300)}),
            "offline");
  // In turn: a port with no listener, a port number above 65535, text without a scheme, and a URL
  // with an empty host. Each must give offline, not an exception.
  const std::uint16_t closed = testbench::free_local_port();
  for (const std::string& bad : {"https://127.0.0.1:" + std::to_string(closed) + "/",
                                 std::string("https://127.0.0.1:99999/"), std::string("nonsense"),
                                 std::string("https:///health")}) {
    EXPECT_EQ(request_health(bad, trusting_test_ca()), "offline") << bad;
  }
}

TEST_F(GameServerTest, Health_AnAddressWithControlCharactersIsNeverAsked) {
  write_file_bytes(site_.path() / "health", "ok");
  Origin& origin = serve(false);
  // Put unchanged into a request line, the CR LF pairs would end the request early and start a
  // second one for /health, whose file exists.
  const std::string injected = address("/x HTTP/1.1\r\nHost: a\r\n\r\nGET /health");
  EXPECT_EQ(request_health(injected), "offline");
  EXPECT_EQ(request_health(address("/a b/")), "offline");
  // Offline alone could also come from a bad answer; the empty log shows that neither address led
  // to a request.
  EXPECT_TRUE(origin.requests().empty());
}

TEST_F(GameServerTest, News_KeepsTheFirstFiveItemsWithATitleObject) {
  Json news = Json::array();
  for (int i = 1; i <= 6; ++i) news.push_back(item("Item " + std::to_string(i)));
  news_file({{"news", news}});
  Origin& origin = serve(true);
  const auto got = request_news(address("/api/"), trusting_test_ca());
  ASSERT_TRUE(got);
  // Asserted, not just expected, because the lines below index up to element 4.
  ASSERT_EQ(got->size(), 5u);
  EXPECT_EQ((*got)[0]["title"]["en"], "Item 1");
  EXPECT_EQ((*got)[4]["title"]["en"], "Item 5");
  // The address's own path is not used for news.
  EXPECT_EQ(targets(origin).back(), "/launcher-news");
  // A plain GET: the Host header alone.
  const auto headers = origin.requests().back().headers;
  ASSERT_EQ(headers.size(), 1u);
  EXPECT_EQ(headers[0].first, "Host");
}

TEST(UsableNews, SkipsEntriesWithoutATitleObject) {
  // Of the seven entries only the first and the last have an object as their title. The others are
  // not objects, lack a title, or hold text or an array there. The tag of "B" must survive, so
  // items are kept whole.
  const Json document = {{"news", Json::array({item("A"),
                                               {{"title", "plain"}},
                                               "text",
                                               3,
                                               {{"body", "no title"}},
                                               {{"title", Json::array()}},
                                               item("B", {{"tag", "Evento"}})})}};
  const Json usable = usable_news(document);
  ASSERT_EQ(usable.size(), 2u);
  EXPECT_EQ(usable[0]["title"]["en"], "A");
  EXPECT_EQ(usable[1]["tag"], "Evento");
  // A document that is no object, lacks "news" or holds something other than an array there gives
  // an empty result, not a failure.
  for (const Json& odd : {Json::array(), Json("news"), Json{{"news", "x"}}, Json::object()}) {
    EXPECT_TRUE(usable_news(odd).empty()) << odd.dump();
  }
}

TEST_F(GameServerTest, News_NoneUnlessSomeItemIsUsable) {
  serve(true);
  // Asks anew on each call, so it sees the file as last written. A well-formed document without a
  // usable item gives the same empty answer as a broken one.
  const auto none = [&] { return !request_news(address("/"), trusting_test_ca()); };
  news_file({{"news", Json::array({{{"title", "Only plain text"}}, {{"title", "Another"}}})}});
  EXPECT_TRUE(none());
  news_file({{"news", Json::array()}});
  EXPECT_TRUE(none());
  news_file(Json::array({item("A list, not an object")}));
  EXPECT_TRUE(none());
  write_file_bytes(site_.path() / "launcher-news", "{\"news\": [");
  EXPECT_TRUE(none());
  // Written as raw bytes because dump() throws on a string that is not valid UTF-8.
  write_file_bytes(site_.path() / "launcher-news", "{\"news\":[{\"title\":{\"en\":\"\xff\"}}]}");
  EXPECT_TRUE(none());  // not UTF-8
}

// A hostile server can nest an item as deep as its bytes allow; every copy
// of the item (into the kept list, into the panel's list) would follow that
// depth on the thread's stack.
TEST_F(GameServerTest, News_ADocumentNestedBeyondAnyNewsIsRefused) {
  serve(true);
  const std::string head = R"({"news":[{"title":{"en":"A"},"body":)";
  const std::string tail = "}]}";
  // Each level costs two bytes, one bracket each way. With a bound of 262144, a head of 36 bytes
  // and a tail of 3, depth is 262105 / 2 = 131052 and the document has 262143 bytes. It fits the
  // size bound, so only its depth can get it refused.
  const std::size_t depth = (NEWS_BYTES - head.size() - tail.size()) / 2;
  write_file_bytes(site_.path() / "launcher-news",
                   head + std::string(depth, '[') + std::string(depth, ']') + tail);
  EXPECT_FALSE(request_news(address("/"), trusting_test_ca()));
  // Nesting as deep as a news document has is still read.
  news_file({{"news", Json::array({item("A", {{"body", {{"en", "B"}}}})})}});
  EXPECT_TRUE(request_news(address("/"), trusting_test_ca()));
}

TEST_F(GameServerTest, News_OnlyA200AnswerCounts) {
  news_file({{"news", Json::array({item("A")})}});
  Origin& origin = serve(true);
  for (int status : {204, 404, 500}) {
    // The body is a usable news document each time, leaving the status as the only reason to
    // refuse it.
    origin.fault("/launcher-news",
                 Fault{.status = status, .body = Json{{"news", Json::array({item("A")})}}.dump()});
    EXPECT_FALSE(request_news(address("/"), trusting_test_ca())) << status;
  }
  origin.fault("/launcher-news", Fault{.redirect_to = "/elsewhere"});
  origin.clear_requests();
  EXPECT_FALSE(request_news(address("/"), trusting_test_ca()));
  EXPECT_EQ(targets(origin), std::vector<std::string>{"/launcher-news"});
  // The same file is accepted once the faults are gone, which ties the refusals above to the
  // faults and not to the document.
  origin.clear_faults();
  EXPECT_TRUE(request_news(address("/"), trusting_test_ca()));
}

TEST_F(GameServerTest, News_TheDocumentMustEndWithin262144Bytes) {
  Origin& origin = serve(true);
  const std::string document = Json{{"news", Json::array({item("A")})}}.dump();
  // Padding inside the document: at the bound it still parses, one byte
  // more and it is cut.
  const auto padded = [&](std::size_t size) {
    // The spaces go before the closing brace, so the document is complete only at its very last
    // byte and losing one byte breaks it. size must not be below document.size(), or the unsigned
    // subtraction wraps around.
    return document.substr(0, document.size() - 1) + std::string(size - document.size(), ' ') + "}";
  };
  write_file_bytes(site_.path() / "launcher-news", padded(NEWS_BYTES));
  EXPECT_TRUE(request_news(address("/"), trusting_test_ca()));
  write_file_bytes(site_.path() / "launcher-news", padded(NEWS_BYTES + 1));
  EXPECT_FALSE(request_news(address("/"), trusting_test_ca()));
  // Bytes after a complete document beyond the bound are never read.
  write_file_bytes(site_.path() / "launcher-news", document + std::string(NEWS_BYTES, ' '));
  EXPECT_TRUE(request_news(address("/"), trusting_test_ca()));
  origin.fault("/launcher-news", Fault{.endless = true});
  EXPECT_FALSE(request_news(address("/"), trusting_test_ca()));
  // The first ten bytes of the document are {"news":[{ and do not parse on their own.
  origin.fault("/launcher-news", Fault{.cut_after = 10});
  EXPECT_FALSE(request_news(address("/"), trusting_test_ca()));
}

TEST_F(GameServerTest, News_NeverAskedOverPlainHttp) {
  news_file({{"news", Json::array({item("A")})}});
  // The news file is usable, so the missing TLS is the only reason for a refusal, and the empty
  // log shows that it comes before any request is sent.
  Origin& origin = serve(false);
  EXPECT_FALSE(request_news(address("/"), trusting_test_ca()));
  EXPECT_TRUE(origin.requests().empty());
  // Health requests still go to a plain-HTTP server.
  write_file_bytes(site_.path() / "health", "ok");
  EXPECT_EQ(request_health(address("/")), "online");
}

// An untrusted certificate, a stall longer than the timeout and a port with no listener must all
// end in an empty result, not an exception.
TEST_F(GameServerTest, News_FailuresGiveNone) {
  news_file({{"news", Json::array({item("A")})}});
  Origin& origin = serve(true);
  EXPECT_FALSE(request_news(address("/")));  // the test CA without its bundle
  origin.fault("/launcher-news", Fault{.stall_seconds = 3});
  EXPECT_FALSE(request_news(address("/"), {.ca_bundle = Certificates::shared().ca_pem,
                                           .timeout = std::chrono::milliseconds(300)}));
  EXPECT_FALSE(request_news("https://127.0.0.1:" + std::to_string(testbench::free_local_port()),
                            trusting_test_ca()));
}

TEST(GameServerNginx, AnswersHealthAndNewsAsAStaticSite) {
  if (!testbench::nginx_available()) GTEST_SKIP() << "no nginx for a Windows test program";
  TempFolder origin_dir;
  TempFolder site;
  write_file_bytes(site.path() / "health", "ok\n");
  Json news = Json::array();
  for (int i = 1; i <= 3; ++i) news.push_back(item("Notícia " + std::to_string(i)));
  write_file_bytes(site.path() / "launcher-news", Json{{"news", news}}.dump());
  testbench::NginxOrigin nginx({.origin_dir = origin_dir.path(), .site_dir = site.path()});
  EXPECT_EQ(request_health(nginx.url("/"), trusting_test_ca()), "online");
  // The site has no api/health file, so nginx does not answer 200 here.
  EXPECT_EQ(request_health(nginx.url("/api/"), trusting_test_ca()), "offline");
  const auto got = request_news(nginx.url("/"), trusting_test_ca());
  ASSERT_TRUE(got);
  // Three items are below the limit of five, so the list must come back whole and in order, with
  // its non-ASCII titles intact.
  EXPECT_EQ(*got, news);
  std::vector<std::string> uris;
  for (const auto& r : nginx.served()) uris.push_back(r.uri);
  // The server's own record confirms one request per call, the path kept for health and none added
  // for news.
  EXPECT_EQ(uris, (std::vector<std::string>{"/health", "/api/health", "/launcher-news"}));
}

}  // namespace
}  // namespace pallion::launcher::gui
