// The configure-time guard run the way a build runs it: a real CMake
// configure of a small project that includes the guard, with the key given
// on the command line.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "support/durable_file.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

struct Configure {
  bool succeeded;
  std::string output;
};

Configure configure_probe(const std::string& key, const std::string& extra_options) {
  TempFolder folder;
  write_file(folder.path() / "CMakeLists.txt",
             "cmake_minimum_required(VERSION 3.25)\n"
             "project(ReleaseKeyGuardProbe LANGUAGES C CXX)\n"
             "set(PALLION_RELEASE_KEY \"" +
                 key +
                 "\")\n"
                 "option(PALLION_BUILTIN_ED25519 \"\" OFF)\n"
                 "include(\"" PALLION_SOURCE_DIR
                 "/cmake/PallionReleaseKeyGuard.cmake\")\n"
                 "message(STATUS \"verifier: builtin=${PALLION_BUILTIN_ED25519}\")\n");
  const std::string command = "cmake -S '" + folder.path().string() + "' -B '" +
                              (folder.path() / "build").string() + "' " + extra_options + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot start cmake");
  Configure result{false, ""};
  std::array<char, 4096> buffer;
  while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
    result.output.append(buffer.data(), n);
  result.succeeded = pclose(pipe) == 0;
  return result;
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
      configure_probe("9caf35d4e5200b9482d9f64c7f32a2e1518f60e8dcaf51078611fedf1d7b6708", "");
  EXPECT_TRUE(c.succeeded) << c.output;
  EXPECT_NE(c.output.find("verifier: builtin=OFF"), std::string::npos) << c.output;
}

TEST(ReleaseKeyGuard, RefusesTheIdentityKey_AndSwitchesVerifierWithoutOpenSslEd25519) {
  // A cached negative result stands in for an OpenSSL built without Ed25519.
  const Configure c =
      configure_probe("0100000000000000000000000000000000000000000000000000000000000000",
                      "-DPALLION_OPENSSL_HAS_ED25519=OFF");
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
