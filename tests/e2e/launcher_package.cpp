/*
 * Builds the folders, signed feed and commands an end-to-end test needs, all below one temporary
 * root. The constructor copies the launcher package and creates the origin folder; a test then
 * fills game(), publishes it into origin_dir() and calls serve(). Publishing and signing both go
 * through publish(), which runs the real publisher as a child process. The methods that alter a
 * head rewrite the one an earlier publish_release() left in the origin. launcher() runs the copied
 * package, through the build's runner if it has one.
 */
#include "launcher_package.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/launcher_digest.hpp"
#include "support/base64.hpp"
#include "support/digest.hpp"
#include "support/durable_file.hpp"
#include "support/json_text.hpp"
#include "support/origin.hpp"
#include "support/test_pack.hpp"

namespace pallion::testbench {

namespace fs = std::filesystem;

namespace {

// The test CA is trusted only through the package's own bundle, so every
// connection goes through the certificate retry like a player's behind an
// origin whose CA the system does not know.
void copy_package_trusting_test_ca(const fs::path& from, const fs::path& to) {
  // Without an overwrite option this throws when a file already exists at the target, so a package
  // folder can be filled only once per scene.
  fs::copy(from, to, fs::copy_options::recursive);
  std::ofstream bundle(to / "_launcher" / "cacert.pem", std::ios::app | std::ios::binary);
  // Appending keeps the certificates the package came with, and the newline puts the PEM header on
  // its own line even if the bundle does not end with one.
  bundle << "\n" << read_file_text(Certificates::shared().ca_pem);
}

}  // namespace

// Keys are relative to the folder and use forward slashes, so copies in different places compare
// equal.
std::map<std::string, std::string> launcher_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::path& file : launcher_files(folder))
    files[file.lexically_relative(folder).generic_string()] = digest(file);
  return files;
}

LauncherScene::LauncherScene(LauncherBuild build) : build_(std::move(build)) {
  copy_package_trusting_test_ca(build_.package, package());
  fs::create_directories(origin_dir());
}

void LauncherScene::make_next_package() const {
  copy_package_trusting_test_ca(build_.next_package, next_package());
}

std::string LauncherScene::origin_url() const {
  return "https://127.0.0.1:" + std::to_string(PALLION_TEST_ORIGIN_PORT) + "/updates/";
}

// Call it once per scene when the build names a sample game: copy_file() throws if the client is
// already there.
void LauncherScene::make_sample_game() const {
  fs::create_directories(game() / "_internal" / "data");
  fs::create_directories(game() / "duskwander");
  if (build_.sample_game.empty())
    write_file(game() / "PLXClient.exe", "#!/bin/sh\necho sample client\n");
  else
    fs::copy_file(build_.sample_game, game() / "PLXClient.exe");
  write_file(game() / "client.json", R"({"server_url":"https://127.0.0.1/"})");
  write_file(game() / "LEIA-ME.txt", "Orvandel Korvane\n");
  write_file(game() / "_internal" / "data" / "terrain.bin", std::string(70000, 't'));
  write_file(game() / "duskwander" / "map.txt", "duskwander\n");
  write_resource_pack(sample_members(3, 5000, 1));
}

// Pack and loose files are made from one member list, so a test changes both together.
void LauncherScene::write_resource_pack(const std::vector<PackMember>& members,
                                        const PackLayout& layout) const {
  write_file_bytes(game() / "_internal" / "packs" / "resources.dat", make_pack(members, layout));
  write_loose_files(game() / "_internal" / "data", members);
}

// A failed run is a non-fatal expectation: the test is marked as failed with the tool's error
// text, but carries on and still gets the result.
ProcessResult LauncherScene::publish(const std::vector<std::string>& args) const {
  std::vector<std::string> command = {PALLION_BINARY_DIR "/tools/publish/pallion-publish"};
  command.insert(command.end(), args.begin(), args.end());
  ProcessResult result = run_process(command);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  return result;
}

// An empty key means the build's release key; an empty launcher leaves out --launcher.
void LauncherScene::publish_release(const std::string& version, int sequence,
                                    const fs::path& launcher, const fs::path& key) const {
  std::vector<std::string> args = {"release",
                                   "--key",
                                   (key.empty() ? build_.release_key : key).string(),
                                   "--game",
                                   game().string(),
                                   "--version",
                                   version,
                                   "--sequence",
                                   std::to_string(sequence),
                                   "--origin-url",
                                   origin_url(),
                                   "--out",
                                   origin_dir().string()};
  if (!launcher.empty()) args.insert(args.end(), {"--launcher", launcher.string()});
  publish(args);
}

// The payload passes through a file in root(), outside the folder nginx serves. The name may
// contain subfolders, which are created first.
void LauncherScene::sign_into_origin(const std::string& name, const std::string& payload) const {
  fs::path payload_file = root() / "payload.tmp";
  write_file(payload_file, payload);
  fs::create_directories((origin_dir() / name).parent_path());
  publish({"sign", "--key", build_.release_key.string(), "--in", payload_file.string(), "--out",
           (origin_dir() / name).string()});
}

// The envelope carries the head as base64 text, so it is decoded, changed and signed anew. A head
// must have been published before.
void LauncherScene::expire_head(const std::string& when) const {
  Json envelope = parse_json_text(read_file_text(origin_dir() / "launcher" / "latest.json"));
  Json head = parse_json_text(base64_decode(envelope["payload"].get<std::string>()));
  head["expires"] = when;
  sign_into_origin("launcher/latest.json", compact_json(head));
}

// Only version and sequence change; the other fields, such as the manifest address, stay those of
// the published release.
void LauncherScene::replay_older_head(const std::string& version, int sequence) const {
  Json envelope = parse_json_text(read_file_text(origin_dir() / "launcher" / "latest.json"));
  Json head = parse_json_text(base64_decode(envelope["payload"].get<std::string>()));
  head["version"] = version;
  head["sequence"] = sequence;
  sign_into_origin("launcher/latest.json", compact_json(head));
}

// Call stop_serving() before serving again: the new server is constructed before the assignment
// destroys the old one, and both use the same port. The returned reference ends with that server.
NginxOrigin& LauncherScene::serve() {
  nginx_ = std::make_unique<NginxOrigin>(
      NginxOrigin::Options{.origin_dir = origin_dir(), .port = PALLION_TEST_ORIGIN_PORT});
  return *nginx_;
}

ProcessResult LauncherScene::launcher(const std::vector<std::string>& args,
                                      const ProcessOptions& options) const {
  std::vector<std::string> command = {launcher_program().string()};
  for (std::string& arg : launcher_arguments(args)) command.push_back(std::move(arg));
  return run_process(command, options);
}

fs::path LauncherScene::plant_openssl_config() const {
  const fs::path planted = root() / "openssl.cnf";
  write_file(planted,
             "openssl_conf = init\n[init]\nalg_section = algorithms\n"
             "[algorithms]\ndefault_properties = fips=yes\n");
  // The configuration does what it says where it is read.
  ProcessResult poisoned = run_process({"openssl", "dgst", "-sha256", planted.string()},
                                       {.environment = {"OPENSSL_CONF=" + planted.string()}});
  // Proves that the file has an effect, as otherwise a launcher that ignores it could not be told
  // from one that reads it.
  EXPECT_NE(poisoned.exit_code, 0) << "the planted configuration breaks nothing";
  return planted;
}

fs::path LauncherScene::launcher_program() const {
  return build_.runner.empty() ? package() / "Pallion.exe" : fs::path(build_.runner.front());
}

// With a runner of {"wine"} and the argument "--no-launch", this gives the package's path as wine
// sees it, then "--no-launch"; without a runner, just the arguments. Paths among the arguments are
// passed unchanged, so the caller converts them with path_text().
std::vector<std::string> LauncherScene::launcher_arguments(
    const std::vector<std::string>& args) const {
  std::vector<std::string> all;
  if (!build_.runner.empty()) {
    all.assign(build_.runner.begin() + 1, build_.runner.end());
    all.push_back(build_.path_text(package() / "Pallion.exe"));
  }
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

}  // namespace pallion::testbench
