/*
 * Checks that is_link_or_reparse_point is true for a link itself, whatever it points to, and false
 * for plain entries and missing names. One temporary folder holds every case, so where links
 * cannot be made the plain cases are skipped too.
 */
#include "platform/file_attributes.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/symbolic_link.hpp"
#include "support/temp_folder.hpp"

namespace pallion::platform {
namespace {

TEST(IsLinkOrReparsePoint, Table) {
  TempFolder folder;
  const auto& base = folder.path();
  std::filesystem::create_directory(base / "dir");
  std::ofstream(base / "file") << "x";
  if (!testbench::make_directory_symlink(base / "dir", base / "dir-link"))
    GTEST_SKIP() << "no symbolic links here";
  if (!testbench::make_symlink(base / "file", base / "file-link"))
    GTEST_SKIP() << "no symbolic links here";
  if (!testbench::make_symlink(base / "nowhere", base / "dangling"))
    GTEST_SKIP() << "no symbolic links here";

  const std::pair<const char*, bool> cases[] = {
      {"dir", false},     {"file", false},     {"missing", false},
      {"dir-link", true}, {"file-link", true}, {"dangling", true},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(is_link_or_reparse_point(base / name), expected);
  }
  // A path through a link is judged by its own last component.
  EXPECT_FALSE(is_link_or_reparse_point(base / "dir-link" / "missing"));
  // On POSIX, looking below a plain file fails as "not a directory", not as "not found"; that too
  // must give false and not an exception.
  EXPECT_FALSE(is_link_or_reparse_point(base / "file" / "below"));
}

}  // namespace
}  // namespace pallion::platform
