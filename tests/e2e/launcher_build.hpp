#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Which launcher an end-to-end test drives: this build's own package, or the
// package of a Windows build (the folder named by PALLION_WINDOWS_BUILD, made
// by ./run windows with the same test port), started under wine.
namespace pallion::testbench {

struct LauncherBuild {
  std::filesystem::path package;       // dist/ of the build
  std::filesystem::path next_package;  // dist-next/
  std::filesystem::path release_key;   // the PEM whose public half the build trusts
  // What the sample game's PLXClient.exe is: empty for this build's shell
  // script, else a program of the build's system to copy.
  std::filesystem::path sample_game;
  // Put before the launcher's path to start it (wine for a Windows build).
  std::vector<std::string> runner;
  bool windows = false;

  // A path as the launcher is told it on its command line and writes it in
  // its records: Windows programs under wine see this machine's files on
  // drive Z:.
  std::string path_text(const std::filesystem::path& path) const;

  static LauncherBuild native();
  // Nothing when no Windows build is named.
  static std::optional<LauncherBuild> windows_build();
};

}  // namespace pallion::testbench
