// The panels through the controller: the server status asked of a real
// server on the controller's clock, which news the panel takes, and what the
// server panel shows of the controller's fields.
#include <thread>

#include "launcher/gui/news_sources.hpp"
#include "launcher_fixture.hpp"
#include "support/origin.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/thread_names.hpp"

namespace pallion::launcher::gui::testing {
namespace {

using testbench::Fault;
using testbench::Origin;
using testbench::write_file_bytes;

// The fixture serves real files from site_. The origin exists only after serve_game_server(), so
// the request helpers need that call first. A test that skips it runs with no game server of its
// own.
class LauncherPanelsTest : public LauncherTest {
 protected:
  // A plain-HTTP game server whose address the installed client.json names.
  void serve_game_server() {
    write_file_bytes(site_.path() / "health", "ok");
    origin_ = std::make_unique<Origin>(Origin::Options{.root = site_.path(), .tls = false});
    // The address comes from the origin, so the origin has to be created before client.json can
    // name it.
    write_file_bytes(folder_ / "client.json", Json{{"server_url", origin_->url("/")}}.dump());
  }
  // The count covers the whole life of the origin and is not reset between steps, so tests compare
  // running totals such as 1, 2, 3.
  int health_requests() const {
    int count = 0;
    for (const auto& r : origin_->requests()) count += r.target == "/health" ? 1 : 0;
    return count;
  }
  std::string server() const { return *launcher_->server.load(); }
  // Steps the controller at clock time t.
  void step_at(double t) {
    // The clock is set first so that the step already sees t. Tests move time by hand and need not
    // wait 30 real seconds.
    now_ = t;
    launcher_->step();
  }

  TempFolder site_;
  std::unique_ptr<Origin> origin_;
};

TEST_F(LauncherPanelsTest, StatusIsAskedAtOnceThenEvery30SecondsOfTheClock) {
  serve_game_server();
  start();
  EXPECT_EQ(server(), "unknown");
  step_at(100);
  pump_until([&] { return server() == "online"; });
  EXPECT_EQ(health_requests(), 1);
  // The last question was asked at 100, so 129.9 is 29.9 seconds later and still too early, while
  // 130 is exactly 30 and asks again.
  step_at(129.9);
  // A request that must not happen cannot be waited for, so real time passes here to let a wrong
  // one reach the origin before the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(health_requests(), 1);
  // The fault is set before the step that asks, otherwise the second request could still get the
  // healthy answer.
  origin_->fault("/health", Fault{.status = 503});
  step_at(130);
  pump_until([&] { return server() == "offline"; });
  EXPECT_EQ(health_requests(), 2);
  origin_->clear_faults();
  // A failed answer leaves the interval as it was: after the request at 130 the next one is due at
  // 160.
  step_at(160);
  pump_until([&] { return server() == "online"; });
  EXPECT_EQ(health_requests(), 3);
}

TEST_F(LauncherPanelsTest, StatusKeepsThePreviousValueWhileTheAnswerIsOnItsWay) {
  serve_game_server();
  start();
  step_at(100);
  pump_until([&] { return server() == "online"; });
  // The stall of 1.0 second keeps the answer pending through the 300 ms sleep below, so both
  // checks for "online" fall inside the wait.
  origin_->fault("/health", Fault{.status = 500, .stall_seconds = 1.0});
  step_at(130);
  EXPECT_EQ(server(), "online");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(server(), "online");
  // Read from /proc; Windows keeps a thread's name where no test reads it.
  EXPECT_TRUE(testbench::thread_named("server-status"));
  pump_until([&] { return server() == "offline"; });
}

TEST_F(LauncherPanelsTest, WithoutAnAddressTheStatusIsUnknownAndNothingIsAsked) {
  serve_game_server();
  start();
  step_at(100);
  pump_until([&] { return server() == "online"; });
  // The address is looked up again when a question is due. Without the file the step itself sets
  // "unknown", which is why the next check needs no pumping.
  std::filesystem::remove(folder_ / "client.json");
  step_at(130);
  EXPECT_EQ(server(), "unknown");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(health_requests(), 1);
}

TEST_F(LauncherPanelsTest, NewsAreNeverAskedOfAPlainHttpServer) {
  serve_game_server();
  // The news file really exists on this server, so a request for it would be answered. An empty
  // server_news therefore comes from not asking and not from a missing page.
  write_file_bytes(site_.path() / "launcher-news",
                   Json{{"news", Json::array({Json{{"title", {{"en", "Plain"}}}}})}}.dump());
  start();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  for (const auto& r : origin_->requests()) EXPECT_NE(r.target, "/launcher-news");
  EXPECT_EQ(launcher_->server_news.load(), nullptr);
}

Json titled(const char* title) {
  return {{"title", title}};
}

TEST_F(LauncherPanelsTest, NewsComeFromTheServerElseTheFeedHeadElseTheArtManifest) {
  write_file_bytes(temp_.path() / "art" / "manifest.json",
                   Json{{"news", Json::array({titled("manifest")})}}.dump());
  Launcher& l = start();
  finish_run();
  EXPECT_EQ(l.news(), Json::array({titled("manifest")}));
  // An empty news list in the head counts as no news, so the manifest's item still shows.
  l.head = Json{{"version", "1-2"}, {"news", Json::array()}};
  EXPECT_EQ(l.news(), Json::array({titled("manifest")}));
  // Entries that are not objects are dropped. One usable item remains, which is enough for the
  // head to win over the manifest.
  l.head = Json{{"news", Json::array({"not an item", titled("head")})}};
  EXPECT_EQ(l.news(), Json::array({titled("head")}));
  // The head still holds its item here, so this shows that server news comes first.
  l.server_news.store(Json::array({Json{{"title", {{"en", "server"}}}}}));
  EXPECT_EQ(l.news()[0]["title"]["en"], "server");
}

// The game server's news are outside text: an item made of characters
// without width (an editor's zero-width space as a blank line, a byte order
// mark) is drawn as nothing, and the window goes on drawing.
TEST_F(LauncherPanelsTest, NewsOfZeroWidthTextsKeepTheWindowDrawing) {
  Launcher& l = start();
  finish_run();
  l.server_news.store(Json::array({Json{{"title", {{"pt-BR", "\u200b"}}},
                                        {"tag", "\ufeff"},
                                        {"date", "\u2060"},
                                        {"body", "Manuten\u00e7\u00e3o\n\u200b\nAmanh\u00e3"}}}));
  const std::uint64_t drawn = l.frames;
  EXPECT_TRUE(l.step());
  EXPECT_EQ(l.frames, drawn + 1);
}

TEST(NewsToShow, EmptyEverywhereGivesNoItems) {
  // The cases cover an empty list, a string in place of a list, a missing key, a list holding only
  // numbers, and a head that is an array and not an object. Each source without a usable item is
  // passed over without an error.
  const Json server = Json::array();
  EXPECT_EQ(news_to_show(&server, Json{{"news", "x"}}, Json::object()), Json::array());
  EXPECT_EQ(news_to_show(nullptr, std::nullopt, Json{{"news", Json::array({1, 2})}}),
            Json::array());
  EXPECT_EQ(news_to_show(nullptr, Json::array(), Json{{"news", Json::array({titled("m")})}}),
            Json::array({titled("m")}));
}

}  // namespace
}  // namespace pallion::launcher::gui::testing
