#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "launcher_build.hpp"
#include "support/nginx_origin.hpp"
#include "support/run_process.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"
#include "support/test_pack.hpp"

// The scene of an end-to-end test: a sample game published with the real
// pallion-publish into an origin folder, nginx serving it over TLS at the
// port the test build's launcher knows, and a copy of the launcher package
// whose CA bundle trusts the test CA. Everything lives in one temporary
// folder.
namespace pallion::testbench {

// The launcher of a folder, both parts together: the SHA-256 of each
// launcher file by relative name, so that two launchers compare byte for
// byte.
std::map<std::string, std::string> launcher_of(const std::filesystem::path& folder);

class LauncherScene {
 public:
  explicit LauncherScene(LauncherBuild build = LauncherBuild::native());

  const LauncherBuild& build() const { return build_; }
  const std::filesystem::path& root() const { return dir_.path(); }
  std::filesystem::path game() const { return root() / "game"; }
  std::filesystem::path origin_dir() const { return root() / "origin"; }
  std::filesystem::path package() const { return root() / "package"; }
  // The second launcher package (another version, so another digest),
  // trusting the test CA like the first; made by make_next_package().
  std::filesystem::path next_package() const { return root() / "next-package"; }
  std::filesystem::path install() const { return root() / "install"; }
  std::filesystem::path work() const { return install() / ".kvx-update"; }
  std::string origin_url() const;

  // A small game folder: the client, its settings, a few data files, and a
  // resource pack of three members beside their loose files.
  void make_sample_game() const;
  // Replaces the game's resource pack "_internal/packs/resources.dat" and
  // writes its members' loose files under "_internal/data/".
  void write_resource_pack(const std::vector<PackMember>& members,
                           const PackLayout& layout = {}) const;
  // pallion-publish with the given arguments; fails the test on a non-zero exit.
  ProcessResult publish(const std::vector<std::string>& args) const;
  // Publishes the game folder as version V with sequence N, signed with the
  // build's release key or the given one; with a launcher package, the feed
  // head announces it as the launcher.
  void publish_release(const std::string& version, int sequence,
                       const std::filesystem::path& launcher = {},
                       const std::filesystem::path& key = {}) const;
  void make_next_package() const;
  // Signs payload bytes with the test release key into origin_dir/name.
  void sign_into_origin(const std::string& name, const std::string& payload) const;
  // The published feed head with "expires" set to `when`, signed again with
  // the test release key: what a mirror holding on to an old head serves.
  void expire_head(const std::string& when = "2020-02-02T20:20:20Z") const;
  // The published feed head under an older version and sequence, signed
  // again with the test release key: what a mirror replaying an older
  // release's head serves (the publisher itself refuses to make one).
  void replay_older_head(const std::string& version, int sequence) const;
  // Starts nginx; the scene stops it when it ends.
  NginxOrigin& serve();
  // Stops nginx: the origin is unreachable until serve() again.
  void stop_serving() { nginx_.reset(); }
  // Writes an OpenSSL configuration that leaves no algorithm available
  // wherever it is read (it asks for a FIPS provider nobody has) and gives
  // its path: a launcher that reads it cannot make a TLS context.
  std::filesystem::path plant_openssl_config() const;
  // Runs the packaged launcher with the given arguments.
  ProcessResult launcher(const std::vector<std::string>& args,
                         const ProcessOptions& options = {}) const;
  // How to start the packaged launcher: the program, and the arguments that
  // go before the launcher's own (its path, under a runner).
  std::filesystem::path launcher_program() const;
  std::vector<std::string> launcher_arguments(const std::vector<std::string>& args) const;

 private:
  LauncherBuild build_;
  TempFolder dir_;
  std::unique_ptr<NginxOrigin> nginx_;
};

}  // namespace pallion::testbench
