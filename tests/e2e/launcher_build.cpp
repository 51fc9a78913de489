/*
 * Describes the launcher package under test, either from paths compiled into the tests or from a
 * Windows build folder named in the environment. The Windows path checks the folder's CMake cache
 * before filling in the description and looks up wine as the runner.
 */
#include "launcher_build.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace pallion::testbench {

namespace fs = std::filesystem;

namespace {

// A cache entry of a CMake build folder, empty when it has none.
std::string cache_value(const fs::path& build, const std::string& name) {
  std::ifstream cache(build / "CMakeCache.txt");
  std::string line;
  while (std::getline(cache, line)) {
    // Searching at position 0 only matches the line's start, and the colon keeps longer names out:
    // for NAME, "NAME:STRING=8443" gives "8443" and "NAME_X:STRING=1" is skipped.
    if (line.rfind(name + ":", 0) != 0) continue;
    return line.substr(line.find('=') + 1);
  }
  return {};
}

fs::path wine_program() {
  for (const char* candidate : {"/usr/lib/wine/wine64", "/usr/bin/wine64", "/usr/bin/wine"})
    if (fs::exists(candidate)) return candidate;
  throw std::runtime_error("no wine here for the Windows build");
}

}  // namespace

std::string LauncherBuild::path_text(const fs::path& path) const {
  if (!windows) return path.string();
  // The path is made absolute first, since the drive prefix needs a rooted path: /tmp/a becomes
  // Z:\tmp\a.
  std::string text = "Z:" + fs::absolute(path).string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

LauncherBuild LauncherBuild::native() {
  return {.package = PALLION_PACKAGE_DIR,
          .next_package = PALLION_NEXT_PACKAGE_DIR,
          .release_key = PALLION_TEST_KEY_PEM};
}

std::optional<LauncherBuild> LauncherBuild::windows_build() {
  const char* named = std::getenv("PALLION_WINDOWS_BUILD");
  if (named == nullptr || *named == '\0') return std::nullopt;
  const fs::path build = named;
  // The launcher looks for its origin at the port its build baked in; the
  // tests serve it at theirs.
  const std::string port = cache_value(build, "PALLION_TEST_ORIGIN_PORT");
  // A folder without the cache entry gives an empty port, which equals no number, so it is refused
  // here too.
  if (port != std::to_string(PALLION_TEST_ORIGIN_PORT))
    throw std::runtime_error("the Windows build in " + build.string() + " uses test port " + port +
                             ", these tests " + std::to_string(PALLION_TEST_ORIGIN_PORT));
  return LauncherBuild{.package = build / "dist",
                       .next_package = build / "dist-next",
                       .release_key = build / "test-release-key.pem",
                       .sample_game = build / "tests" / "support" / "pallion-sample-game.exe",
                       .runner = {wine_program().string()},
                       .windows = true};
}

}  // namespace pallion::testbench
