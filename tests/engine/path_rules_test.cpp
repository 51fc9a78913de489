#include "engine/path_rules.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/update_error.hpp"
#include "support/symbolic_link.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;

constexpr const char* REDIRECTED = "A pasta do jogo contém um link de redirecionamento.";

std::string failure(const fs::path& root, const std::string& name, const Layout& layout = DESKTOP) {
  try {
    safe_path(root, name, layout);
    return "";
  } catch (const UpdateError& error) {
    return error.what();
  }
}

// The same question asked through a scan's paths, in a scan of its own.
std::string scan_failure(const fs::path& root, const std::string& name,
                         const Layout& layout = DESKTOP) {
  try {
    ScanPaths(root, layout).look(name);
    return "";
  } catch (const UpdateError& error) {
    return error.what();
  }
}

TEST(PathRules, SafePath_JoinsTheSegmentsUnderTheRoot) {
  TempFolder temp;
  const fs::path root = temp.path() / "game";
  EXPECT_EQ(safe_path(root, "PLXClient.exe"), root / "PLXClient.exe");
  EXPECT_EQ(safe_path(root, "_internal/a/b.dll"), root / "_internal" / "a" / "b.dll");
  EXPECT_EQ(safe_path(root, "preview/profile.json", ANDROID), root / "preview" / "profile.json");
}

TEST(PathRules, SafePath_AcceptsRootsWrittenWithExtraSeparatorsOrDots) {
  TempFolder temp;
  fs::create_directories(temp.path() / "a" / "game");
  const fs::path roots[] = {
      temp.path() / "a" / "game" / "",
      temp.path() / "a" / "." / "game",
      temp.path() / "a" / "b" / ".." / "game",
  };
  for (const fs::path& root : roots) {
    SCOPED_TRACE(root.string());
    EXPECT_EQ(safe_path(root, "_internal/x").lexically_normal(),
              temp.path() / "a" / "game" / "_internal" / "x");
  }
}

TEST(PathRules, SafePath_KeepsNonAsciiNamesAsUtf8) {
  TempFolder temp;
  const fs::path target = safe_path(temp.path(), "_internal/ação.txt");
  EXPECT_TRUE(target.filename() == fs::path(u8"ação.txt"));
}

TEST(PathRules, SafePath_AppliesTheNameRulesOfTheLayout) {
  TempFolder temp;
  EXPECT_EQ(failure(temp.path(), "_internal/../x"), "Caminho inválido na atualização.");
  EXPECT_EQ(failure(temp.path(), "a\\b"), "Nome de arquivo inválido na atualização.");
  EXPECT_EQ(failure(temp.path(), "_internal/nul"), "Nome reservado na atualização.");
  EXPECT_EQ(failure(temp.path(), "connection.json"), "Arquivo fora da instalação do jogo.");
  EXPECT_EQ(failure(temp.path(), "connection.json", ANDROID), "");
}

TEST(PathRules, SafePath_PassesPartsThatDoNotExistYet) {
  TempFolder temp;
  const fs::path root = temp.path() / "not" / "yet";
  EXPECT_EQ(safe_path(root, "_internal/a/b"), root / "_internal" / "a" / "b");
}

TEST(PathRules, SafePath_PassesWhenAFolderOnTheWayIsAPlainFile) {
  TempFolder temp;
  std::ofstream(temp.path() / "_internal") << "x";
  EXPECT_EQ(safe_path(temp.path(), "_internal/a/b"), temp.path() / "_internal" / "a" / "b");
}

TEST(PathRules, SafePath_RefusesALinkAtAnyLevelInsideTheRoot) {
  TempFolder temp;
  const fs::path root = temp.path() / "game";
  const fs::path elsewhere = temp.path() / "elsewhere";
  fs::create_directories(root / "_internal" / "deep");
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "file") << "x";

  struct LinkCase {
    fs::path link;     // relative to the root
    std::string name;  // a name that reaches through it
  };
  const LinkCase cases[] = {
      {"duskwander", "duskwander/maps/a.pak"},         // the first folder
      {"_internal/deep/pkg", "_internal/deep/pkg/x"},  // a folder further down
      {"_internal/deep/file", "_internal/deep/file"},  // the target itself
      {"client.json", "client.json"},                  // a single file at the top
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.link.string());
    const fs::path link = root / c.link;
    if (!testbench::make_directory_symlink(elsewhere, link))
      GTEST_SKIP() << "no symbolic links here";
    EXPECT_EQ(failure(root, c.name), REDIRECTED);
    EXPECT_EQ(scan_failure(root, c.name), REDIRECTED);
    fs::remove(link);
    EXPECT_EQ(failure(root, c.name), "");
    EXPECT_EQ(scan_failure(root, c.name), "");
  }
}

TEST(PathRules, ScanPaths_AppliesTheNameRulesAndRefusesALinkedRoot) {
  TempFolder temp;
  EXPECT_EQ(scan_failure(temp.path(), "_internal/../x"), "Caminho inválido na atualização.");
  EXPECT_EQ(scan_failure(temp.path(), "connection.json"), "Arquivo fora da instalação do jogo.");
  EXPECT_EQ(scan_failure(temp.path(), "connection.json", ANDROID), "");
  if (!testbench::make_symlink(temp.path() / "nowhere", temp.path() / "PLXClient.exe"))
    GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(scan_failure(temp.path(), "PLXClient.exe"), REDIRECTED);
  fs::create_directories(temp.path() / "real");
  if (!testbench::make_directory_symlink(temp.path() / "real", temp.path() / "stage"))
    GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(scan_failure(temp.path() / "stage", "a.txt"), REDIRECTED);
}

TEST(PathRules, ScanPaths_GivesEachFilesPathAndWhatOneLookSaysOfIt) {
  TempFolder temp;
  const fs::path root = temp.path();
  fs::create_directories(root / "_internal" / "deep");
  std::ofstream(root / "_internal" / "deep" / "a.bin") << "12345";
  ScanPaths paths(root, DESKTOP);

  const ScanPaths::Look file = paths.look("_internal/deep/a.bin");
  EXPECT_EQ(file.path, root / "_internal" / "deep" / "a.bin");
  EXPECT_TRUE(file.facts.exists && file.facts.regular);
  EXPECT_EQ(file.facts.size, 5u);

  const ScanPaths::Look folder = paths.look("_internal/deep");
  EXPECT_TRUE(folder.facts.exists);
  EXPECT_FALSE(folder.facts.regular);
  EXPECT_FALSE(paths.look("_internal/deep/missing").facts.exists);
  EXPECT_FALSE(paths.look("_internal/deep/a.bin/below").facts.exists);
}

TEST(PathRules, SafePath_RefusesADanglingLink) {
  TempFolder temp;
  if (!testbench::make_symlink(temp.path() / "nowhere", temp.path() / "PLXClient.exe"))
    GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(failure(temp.path(), "PLXClient.exe"), REDIRECTED);
}

TEST(PathRules, SafePath_RefusesARootThatIsItselfALink) {
  TempFolder temp;
  fs::create_directories(temp.path() / "real");
  if (!testbench::make_directory_symlink(temp.path() / "real", temp.path() / "stage"))
    GTEST_SKIP() << "no symbolic links here";
  EXPECT_EQ(failure(temp.path() / "stage", "PLXClient.exe"), REDIRECTED);
}

TEST(PathRules, SafePath_AllowsALinkAboveTheRoot) {
  TempFolder temp;
  fs::create_directories(temp.path() / "real" / "game" / "_internal");
  if (!testbench::make_directory_symlink(temp.path() / "real", temp.path() / "via"))
    GTEST_SKIP() << "no symbolic links here";
  const fs::path root = temp.path() / "via" / "game";
  EXPECT_EQ(safe_path(root, "_internal/x.dll"), root / "_internal" / "x.dll");
}

}  // namespace
}  // namespace pallion
