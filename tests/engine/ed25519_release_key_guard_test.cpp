// The configure-time guard run the way a build runs it: a real CMake
// configure of a small project that includes the guard, with the key given
// on the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/durable_file.hpp"
#include "support/run_process.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

struct Configure {
  bool succeeded;
  std::string output;
};

Configure configure_probe(const std::string& key, const std::vector<std::string>& options = {}) {
  TempFolder folder;
  std::string project =
      "cmake_minimum_required(VERSION 3.25)\n"
      "project(ReleaseKeyGuardProbe LANGUAGES C CXX)\n"
      "option(PALLION_BUILTIN_ED25519 \"\" OFF)\n";
  project += "set(PALLION_RELEASE_KEY \"" + key + "\")\n";
  project += "include(\"" PALLION_SOURCE_DIR "/cmake/PallionReleaseKeyGuard.cmake\")\n";
  project += "message(STATUS \"verifier: builtin=${PALLION_BUILTIN_ED25519}\")\n";
  write_file(folder.path() / "CMakeLists.txt", project);
  std::vector<std::string> command = {"cmake", "-S", folder.path().string(), "-B",
                                      (folder.path() / "build").string()};
  command.insert(command.end(), options.begin(), options.end());
  const ProcessResult run = run_process(command);
  return {run.exit_code == 0, run.out + run.err};
}

// CMake wraps its messages; compare them with every run of spaces and line
// ends made one space.
std::string one_line(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool space = c == ' ' || c == '\n';
    if (!space) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  return out;
}

TEST(ReleaseKeyGuard, ConfiguresWithTheDefaultKey_UsingOpenSslsEd25519) {
  const Configure c =
      configure_probe("9caf35d4e5200b9482d9f64c7f32a2e1518f60e8dcaf51078611fedf1d7b6708");
  EXPECT_TRUE(c.succeeded) << c.output;
  EXPECT_NE(c.output.find("verifier: builtin=OFF"), std::string::npos) << c.output;
}

TEST(ReleaseKeyGuard, RefusesTheIdentityKey_AndSwitchesVerifierWithoutOpenSslEd25519) {
  // A cached negative result stands in for an OpenSSL built without Ed25519.
  const Configure c =
      configure_probe("0100000000000000000000000000000000000000000000000000000000000000",
                      {"-DPALLION_OPENSSL_HAS_ED25519=OFF"});
  EXPECT_FALSE(c.succeeded) << c.output;
  EXPECT_NE(c.output.find("OpenSSL has no Ed25519"), std::string::npos) << c.output;
  EXPECT_NE(
      one_line(c.output).find("The release key "
                              "0100000000000000000000000000000000000000000000000000000000000000"
                              " is refused: the release key is a point of small order"),
      std::string::npos)
      << c.output;
}

}  // namespace
}  // namespace pallion
