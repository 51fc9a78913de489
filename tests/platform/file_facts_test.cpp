/*
 * Checks that file_facts describes the entry at a path itself, with existence, link and regular
 * file told apart. The tests build a small folder and pass tables of expected answers to
 * expect_facts; size and time are compared separately.
 */
#include "platform/file_facts.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>

#include "platform/file_times.hpp"
#include "support/symbolic_link.hpp"
#include "support/temp_folder.hpp"

namespace pallion::platform {
namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  bool exists, link, regular;
};

// Names in the table are relative to base and may hold a slash: "file/below" asks for something
// under a plain file, which must count as missing and not throw.
void expect_facts(const fs::path& base, std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileFacts facts = file_facts(base / c.name);
    EXPECT_EQ(facts.exists, c.exists);
    EXPECT_EQ(facts.link, c.link);
    EXPECT_EQ(facts.regular, c.regular);
  }
}

TEST(FileFacts, OneLookGivesKindSizeAndTime) {
  TempFolder folder;
  const fs::path& base = folder.path();
  fs::create_directory(base / "dir");
  std::ofstream(base / "file") << "hello";
  expect_facts(base, {{"file", true, false, true},
                      {"dir", true, false, false},
                      {"missing", false, false, false},
                      {"file/below", false, false, false}});
  const FileFacts file = file_facts(base / "file");
  EXPECT_EQ(file.size, 5u);
  EXPECT_EQ(file.modified_ns, modified_time_ns(base / "file"));
}

TEST(FileFacts, ALinkIsNeverFollowed) {
  TempFolder folder;
  const fs::path& base = folder.path();
  std::ofstream(base / "file") << "hello";
  if (!testbench::make_symlink(base / "file", base / "file-link") ||
      !testbench::make_symlink(base / "nowhere", base / "dangling"))
    GTEST_SKIP() << "no symbolic links here";
  // A dangling link still exists, since the link is what is looked at; for the same reason a link
  // to a regular file is not regular.
  expect_facts(base, {{"file-link", true, true, false}, {"dangling", true, true, false}});
}

}  // namespace
}  // namespace pallion::platform
