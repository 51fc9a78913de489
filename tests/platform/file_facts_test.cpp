#include "platform/file_facts.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/file_times.hpp"
#include "support/symbolic_link.hpp"
#include "support/temp_folder.hpp"

namespace pallion::platform {
namespace {

namespace fs = std::filesystem;

TEST(FileFacts, OneLookWithoutFollowingLinks) {
  TempFolder folder;
  const fs::path& base = folder.path();
  fs::create_directory(base / "dir");
  std::ofstream(base / "file") << "hello";
  if (!testbench::make_symlink(base / "file", base / "file-link") ||
      !testbench::make_symlink(base / "nowhere", base / "dangling"))
    GTEST_SKIP() << "no symbolic links here";

  struct Case {
    const char* name;
    bool exists, link, regular;
  };
  const Case cases[] = {
      {"file", true, false, true},      {"dir", true, false, false},
      {"file-link", true, true, false}, {"dangling", true, true, false},
      {"missing", false, false, false}, {"file/below", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileFacts facts = file_facts(base / c.name);
    EXPECT_EQ(facts.exists, c.exists);
    EXPECT_EQ(facts.link, c.link);
    EXPECT_EQ(facts.regular, c.regular);
  }
  const FileFacts file = file_facts(base / "file");
  EXPECT_EQ(file.size, 5u);
  EXPECT_EQ(file.modified_ns, modified_time_ns(base / "file"));
}

}  // namespace
}  // namespace pallion::platform
