// The packaged launcher, headless, updating from nginx through a real proxy
// (tinyproxy) named the way players name it: HTTPS_PROXY.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/proxy_failure.hpp"
#include "launcher_package.hpp"
#include "support/durable_file.hpp"
#include "support/json_text.hpp"
#include "support/tinyproxy.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

class ProxyUpdate : public testing::Test {
 protected:
  void SetUp() override {
    scene.make_sample_game();
    scene.publish_release("1-0", 1);
  }
  ProcessResult update(const std::string& proxy, const std::string& no_proxy = "") {
    return scene.launcher({"--no-launch", "--install-dir", scene.install().string()},
                          {.environment = {"HTTPS_PROXY=" + proxy, "NO_PROXY=" + no_proxy,
                                           "https_proxy=", "no_proxy="},
                           .kill_after = std::chrono::seconds(300)});
  }
  // Every text the run left for people: its output and its records.
  std::string everything_shown(const ProcessResult& run) {
    std::string shown = run.out + run.err;
    for (const char* name : {"last-result.json", "last-error.json"})
      if (fs::exists(scene.work() / name)) shown += read_file_text(scene.work() / name);
    return shown;
  }
  // The message the run recorded for the player.
  std::string recorded_message() {
    return parse_json_text(read_file_text(scene.work() / "last-error.json"))["message"];
  }
  LauncherScene scene;
};

TEST_F(ProxyUpdate, UpdatesThroughTheTunnel_ProxySeesNoPath) {
  NginxOrigin& nginx = scene.serve();
  Tinyproxy proxy({});
  ProcessResult run = update(proxy.url());
  ASSERT_EQ(run.exit_code, 0) << run.err << everything_shown(run);
  EXPECT_EQ(parse_json_text(read_file_text(scene.work() / "last-result.json"))["version"], "1-0");
  EXPECT_EQ(nginx.served().size(), 3u);  // head, manifest, archive: all through the proxy
  const std::string log = proxy.log();
  EXPECT_NE(log.find("CONNECT 127.0.0.1:" + std::to_string(nginx.port()) + " HTTP/1.1"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("/updates/"), std::string::npos) << log;
}

TEST_F(ProxyUpdate, NoProxyBypass_GoesStraightToTheOrigin) {
  NginxOrigin& nginx = scene.serve();
  Tinyproxy proxy({});
  ProcessResult run = update(proxy.url(), "127.0.0.1");
  ASSERT_EQ(run.exit_code, 0) << run.err << everything_shown(run);
  EXPECT_EQ(nginx.served().size(), 3u);
  // The log's level is also called CONNECT; a request shows as "Request".
  EXPECT_EQ(proxy.log().find("Request"), std::string::npos) << proxy.log();
}

TEST_F(ProxyUpdate, Credentials_UsedButNeverShown) {
  NginxOrigin& nginx = scene.serve();
  Tinyproxy proxy({.user = "alice", .password = "s3cretPw"});
  ProcessResult good = update(proxy.url("alice:s3cretPw"));
  ASSERT_EQ(good.exit_code, 0) << good.err << everything_shown(good);
  EXPECT_EQ(everything_shown(good).find("s3cretPw"), std::string::npos);

  fs::remove_all(scene.install());
  nginx.clear_log();
  ProcessResult refused = update(proxy.url("alice:wr0ngPw"));
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(recorded_message(), PROXY_CREDENTIALS);
  const std::string shown = everything_shown(refused);
  EXPECT_EQ(shown.find("wr0ngPw"), std::string::npos) << shown;
  EXPECT_TRUE(nginx.served().empty());
}

TEST_F(ProxyUpdate, ProxyFailures_AreClearAndKeepTheirSecrets) {
  scene.serve();
  const std::string nobody = "http://127.0.0.1:" + std::to_string(free_local_port());
  const std::pair<std::string, const char*> cases[] = {
      {nobody, PROXY_UNREACHABLE},
      {"socks5://bob:hunter2pw@127.0.0.1:1080", PROXY_INVALID},
      {"http://bob:hunter2pw@127.0.0.1:99999", PROXY_INVALID},
  };
  for (const auto& [proxy, message] : cases) {
    SCOPED_TRACE(proxy);
    ProcessResult run = update(proxy);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(recorded_message(), message);
    const std::string shown = everything_shown(run);
    EXPECT_EQ(shown.find("hunter2pw"), std::string::npos) << shown;
  }
}

TEST_F(ProxyUpdate, LimitRateOption_RefusesWhatItCannotRead) {
  ProcessResult run = scene.launcher(
      {"--no-launch", "--install-dir", scene.install().string(), "--limit-rate", "100"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("--limit-rate needs 0 or at least 16384"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace pallion::testbench
