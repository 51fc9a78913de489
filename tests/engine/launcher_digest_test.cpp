/*
 * Checks which files of a folder count as the launcher and how they become one digest.
 * launcher_files lists Pallion.exe and then what lies under _launcher, in a fixed order;
 * launcher_digest hashes one record for each, made of the relative name, a zero byte, the hex hash
 * of the content and a newline. The order is part of the result, so a change of sorting changes
 * the digest of the same files.
 */
#include "engine/launcher_digest.hpp"

#include <gtest/gtest.h>

#include "support/digest.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion {
namespace {

namespace fs = std::filesystem;
using testbench::write_file_bytes;

std::vector<std::string> relative_names(const fs::path& root) {
  std::vector<std::string> names;
  for (const fs::path& file : launcher_files(root))
    names.push_back(file.lexically_relative(root).generic_string());
  return names;
}

TEST(LauncherFiles, ExecutableFirstThenRuntimeFilesComponentByComponent) {
  TempFolder dir;
  // The pair x/y.dll and x-y.dll tells the two ways of sorting apart. As plain text "-" (2D) comes
  // before "/" (2F), which would put x-y.dll first; by component "x" is compared with "x-y.dll"
  // and the shorter one wins.
  for (const char* name : {"_launcher/x-y.dll", "_launcher/x/y.dll", "_launcher/a.dll",
                           "_launcher/B.dll", "_launcher/.hidden", "Pallion.exe", "other.txt"})
    write_file_bytes(dir.path() / name, name);
  // An empty folder must leave no trace in the list, as only files are named.
  fs::create_directories(dir.path() / "_launcher" / "empty");
  // Compared unchanged outside Windows: upper case sorts before lower case.
  EXPECT_EQ(
      relative_names(dir.path()),
      (std::vector<std::string>{"Pallion.exe", "_launcher/.hidden", "_launcher/B.dll",
                                "_launcher/a.dll", "_launcher/x/y.dll", "_launcher/x-y.dll"}));
}

TEST(LauncherFiles, AnExecutableThatIsAFolderIsNoLauncherFile) {
  TempFolder dir;
  fs::create_directories(dir.path() / "Pallion.exe");
  write_file_bytes(dir.path() / "_launcher" / "a", "a");
  EXPECT_EQ(relative_names(dir.path()), (std::vector<std::string>{"_launcher/a"}));
}

TEST(LauncherDigest, IsTheHashOfOneRecordPerFile) {
  TempFolder dir;
  // No files means no records, so the digest is the hash of empty text and not a failure.
  EXPECT_EQ(launcher_digest(dir.path()), sha256_hex(""));
  write_file_bytes(dir.path() / "Pallion.exe", "program");
  // The length 12 is the 11 letters of the name and the zero byte, which a plain literal would
  // drop.
  std::string only_exe =
      sha256_hex(std::string("Pallion.exe\0", 12) + sha256_hex("program") + "\n");
  EXPECT_EQ(launcher_digest(dir.path()), only_exe);
  write_file_bytes(dir.path() / "_launcher" / "sub" / "c.pem", "ca");
  EXPECT_EQ(launcher_digest(dir.path()),
            sha256_hex(std::string("Pallion.exe\0", 12) + sha256_hex("program") + "\n" +
                       std::string("_launcher/sub/c.pem\0", 20) + sha256_hex("ca") + "\n"));
}

TEST(LauncherDigest, ChangesWithAnyFileMoreLessOrDifferent) {
  TempFolder dir;
  write_file_bytes(dir.path() / "Pallion.exe", "program");
  write_file_bytes(dir.path() / "_launcher" / "a", "a");
  std::string before = launcher_digest(dir.path());
  // The added file is empty, so only its name can change the digest. Removing it must bring back
  // the earlier value exactly.
  write_file_bytes(dir.path() / "_launcher" / "b", "");
  std::string with_more = launcher_digest(dir.path());
  fs::remove(dir.path() / "_launcher" / "b");
  EXPECT_EQ(launcher_digest(dir.path()), before);
  write_file_bytes(dir.path() / "_launcher" / "a", "A");
  std::string changed = launcher_digest(dir.path());
  EXPECT_NE(with_more, before);
  EXPECT_NE(changed, before);
  EXPECT_NE(changed, with_more);
}

}  // namespace
}  // namespace pallion
