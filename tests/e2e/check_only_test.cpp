/*
 * Runs the packaged launcher as a separate process in its check-only and TLS self-test modes and
 * judges it by exit code, by the JSON it leaves in the work folder and by what nginx served. The
 * fixture publishes release 1-0 but starts no server, so a test can first replace signed documents
 * in the origin and then serve them, or leave the server out. Failing checks share one helper that
 * runs the launcher and hands back the parsed error.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/install_lock.hpp"
#include "launcher_package.hpp"
#include "support/json_text.hpp"

namespace pallion::testbench {
namespace {

namespace fs = std::filesystem;

// Every entry below a folder, as relative names.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(e.path(), folder).generic_string());
  // Directory iteration has no specified order; sorting lets the result be compared with a fixed
  // list, where a folder comes before its own contents.
  std::sort(names.begin(), names.end());
  return names;
}

class CheckOnly : public testing::Test {
 protected:
  // Runs a check expected to fail and gives its last-error.json.
  Json failed_check() {
    ProcessResult run = scene.launcher({"--check-only", "--install-dir", scene.install().string()});
    EXPECT_EQ(run.exit_code, 1);
    return parse_json_text(read_file_text(scene.work() / "last-error.json"));
  }
  void SetUp() override {
    scene.make_sample_game();
    scene.publish_release("1-0", 1);
  }
  LauncherScene scene;
};

TEST_F(CheckOnly, PassesAgainstNginxAndRecordsTheResultInOrder) {
  NginxOrigin& nginx = scene.serve();
  ProcessResult run = scene.launcher({"--check-only", "--install-dir", scene.install().string()});
  ASSERT_EQ(run.exit_code, 0) << run.err << read_file_text(scene.work() / "last-error.json");
  // Compared as raw text, so the order of the keys, the two-space indentation and the absence of a
  // final newline all count.
  EXPECT_EQ(read_file_text(scene.work() / "last-result.json"),
            "{\n  \"passed\": true,\n  \"version\": \"1-0\",\n  \"checkedSignature\": true,\n"
            "  \"installDirectory\": \"" +
                scene.install().string() + "\"\n}");
  // Only the two signed documents came down, and no file of the game changed.
  std::vector<std::string> uris;
  for (const auto& r : nginx.served()) uris.push_back(r.uri);
  // Equality of the whole list also fixes the order, head before manifest, and rules out a
  // repeated request.
  EXPECT_EQ(uris, (std::vector<std::string>{"/updates/launcher/latest.json",
                                            "/updates/manifests/1-0.json"}));
  EXPECT_EQ(entries(scene.install()),
            (std::vector<std::string>{".kvx-update", ".kvx-update/last-result.json",
                                      ".kvx-update/running.lock"}));
  EXPECT_EQ(read_file_text(scene.work() / "running.lock"), "0");
}

TEST_F(CheckOnly, FailsAtOnceWhileAnotherHolderHasTheLock) {
  scene.serve();
  // The lock belongs to this test process and lasts until the end of the test, so the launcher
  // runs entirely while it is held.
  InstallLock held(scene.work() / "running.lock");
  Json error = failed_check();
  EXPECT_EQ(error["type"], "UpdateError");
  EXPECT_EQ(error["message"], "O jogo ou outro atualizador já está aberto nesta pasta.");
  EXPECT_FALSE(fs::exists(scene.work() / "last-result.json"));
}

TEST_F(CheckOnly, AMalformedManifestGivesAFailureThatIsNotAnEngineOne) {
  // A manifest without "files", signed with the right key.
  scene.sign_into_origin("manifests/1-0.json",
                         R"({"version":"1-0","sequence":1,"protocol":2,"archive":null})");
  scene.serve();
  Json error = failed_check();
  EXPECT_NE(error["type"], "UpdateError");
  EXPECT_FALSE(error["trace"].empty());
}

TEST_F(CheckOnly, AManifestOfAnotherVersionIsRefused) {
  // Stored under the name 1-0 but naming 0-9 inside; unlike the manifest in the test above it has
  // its "files" list, so the refusal is about the version.
  scene.sign_into_origin("manifests/1-0.json",
                         R"({"version":"0-9","sequence":1,"protocol":2,"files":[]})");
  scene.serve();
  Json error = failed_check();
  EXPECT_EQ(error["message"], "Manifesto de outra versão.");
}

// The update refuses a replayed older release; the check says so too,
// rather than passing it.
TEST_F(CheckOnly, AReleaseOlderThanTheInstalledOneFailsTheCheck) {
  scene.serve();
  ProcessResult installed =
      scene.launcher({"--no-launch", "--install-dir", scene.install().string()});
  ASSERT_EQ(installed.exit_code, 0) << read_file_text(scene.work() / "last-error.json");
  // Cleared so that the last expectation can only be broken by a result the check itself writes.
  fs::remove(scene.work() / "last-result.json");
  // Sequence 0 lies below the 1 that was just installed.
  scene.replay_older_head("0-9", 0);
  Json error = failed_check();
  EXPECT_EQ(error["message"], "O servidor informou uma versão anterior à instalada.");
  EXPECT_FALSE(fs::exists(scene.work() / "last-result.json"));
}

TEST_F(CheckOnly, NoServerGivesTheConnectionMessage) {
  Json error = failed_check();
  EXPECT_EQ(error["message"],
            "Não foi possível conectar ao servidor de atualizações. Verifique a conexão e tente "
            "novamente.");
}

TEST(TlsSelfTest, PassesFromThePackageAndWritesNothing) {
  LauncherScene scene;
  ProcessResult run =
      scene.launcher({"--tls-self-test", "--install-dir", (scene.root() / "never-made").string()});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_FALSE(fs::exists(scene.root() / "never-made"));
}

TEST_F(CheckOnly, NeverReadsAnOpenSslConfiguration) {
  // Only the launcher processes given these options see the variable; the test's own environment
  // stays as it is.
  const ProcessOptions poisoned{
      .environment = {"OPENSSL_CONF=" + scene.plant_openssl_config().string()}};
  scene.serve();
  EXPECT_EQ(scene.launcher({"--tls-self-test"}, poisoned).exit_code, 0);
  ProcessResult run =
      scene.launcher({"--check-only", "--install-dir", scene.install().string()}, poisoned);
  EXPECT_EQ(run.exit_code, 0) << read_file_text(scene.work() / "last-error.json");
}

TEST(TlsSelfTest, FailsWhenThePackagedBundleIsMissing) {
  LauncherScene scene;
  // Nothing else differs from the passing self-test, so a launcher that fell back on other
  // certificates would exit with 0 and be caught here.
  fs::remove(scene.package() / "_launcher" / "cacert.pem");
  EXPECT_EQ(scene.launcher({"--tls-self-test"}).exit_code, 1);
}

}  // namespace
}  // namespace pallion::testbench
