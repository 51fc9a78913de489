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

// The guard runs where the build is configured, with the build machine's
// CMake: a test program for another system may find none.
class ReleaseKeyGuard : public testing::Test {
 protected:
  void SetUp() override {
    if (!program_available("cmake")) GTEST_SKIP() << "no CMake where this test program runs";
  }
};

TEST_F(ReleaseKeyGuard, ConfiguresWithTheDefaultKey_UsingOpenSslsEd25519) {
  const Configure c =
      configure_probe("9caf35d4e5200b9482d9f64c7f32a2e1518f60e8dcaf51078611fedf1d7b6708");
  EXPECT_TRUE(c.succeeded) << c.output;
  EXPECT_NE(c.output.find("verifier: builtin=OFF"), std::string::npos) << c.output;
}

TEST_F(ReleaseKeyGuard, RefusesTheIdentityKey_AndSwitchesVerifierWithoutOpenSslEd25519) {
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

// During a key rotation the setting holds the old and the new key; each must
// pass on its own, and nothing else may stand in the list.
TEST_F(ReleaseKeyGuard, KeyRotation_TwoKeysEachChecked) {
  const std::string old_key = "9caf35d4e5200b9482d9f64c7f32a2e1518f60e8dcaf51078611fedf1d7b6708";
  const std::string new_key = "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a";
  const std::string identity = "0100000000000000000000000000000000000000000000000000000000000000";
  const std::string form =
      "PALLION_RELEASE_KEY must be 64 hexadecimal digits, or two such keys separated by a comma";
  struct Case {
    const char* what;
    std::string keys;
    std::string refusal;  // empty: the build configures
  } cases[] = {
      {"old and new", old_key + "," + new_key, ""},
      {"the new key in capitals",
       old_key + ",D75A980182B10AB7D54BFED3C964073A0EE172F3DAA62325AF021A68F707511A", ""},
      {"a second key of small order", old_key + "," + identity,
       "The release key " + identity + " is refused: the release key is a point of small order"},
      {"three keys", old_key + "," + new_key + "," + identity, form},
      {"an empty second key", old_key + ",", form},
      {"a short second key", old_key + "," + new_key.substr(1), form},
      {"one key twice", old_key + "," + old_key,
       "PALLION_RELEASE_KEY names the key " + old_key + " twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Configure probe = configure_probe(c.keys);
    EXPECT_EQ(probe.succeeded, c.refusal.empty()) << probe.output;
    if (!c.refusal.empty()) {
      EXPECT_NE(one_line(probe.output).find(c.refusal), std::string::npos) << probe.output;
    }
  }
}

}  // namespace
}  // namespace pallion
