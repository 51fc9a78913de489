// Which file of the origin folder an address names, as a static server
// would map it: escapes decoded, and nothing outside the folder.
#include "publish/origin_files.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;

TEST(OriginFiles, AnAddressNamesAFileInsideTheFolderOrSaysWhyNot) {
  TempFolder dir;
  const fs::path origin = dir.path() / "origin";
  testbench::write_file_bytes(origin / "objects" / "a.bin", "a");
  testbench::write_file_bytes(dir.path() / "secret", "outside");
  const OriginFiles files(origin, "https://o.example/updates/");
  struct Case {
    std::string url;
    std::string outcome;  // the file's name, or the start of the reason
  } cases[] = {
      {"https://o.example/updates/objects/a.bin", "objects/a.bin"},
      {"https://o.example/updates/objects/%61.bin", "objects/a.bin"},
      {"https://o.example/updates/objects/a.bin?x", "objects/a.bin"},
      {"https://o.example/updates/objects/%2e%2e/%2e%2e/secret",
       "the address names no file of the origin folder"},
      {"https://o.example/updates/objects//a.bin",
       "the address names no file of the origin folder"},
      {"https://o.example/updates/objects/%zz", "the address names no file of the origin folder"},
      {"https://o.example/updates/objects/a.bin%",
       "the address names no file of the origin folder"},
      {"https://o.example/updates/objects/b.bin", "the origin folder has no file objects/b.bin"},
      {"https://o.example/updates/objects", "the origin folder has no file objects"},
      {"https://mirror.example/updates/objects/a.bin", "the address is not under"},
  };
  for (const Case& c : cases) {
    const auto found = files.file(c.url);
    if (const auto* file = std::get_if<fs::path>(&found)) {
      EXPECT_EQ(files.name(*file), c.outcome) << c.url;
    } else {
      EXPECT_TRUE(std::get<std::string>(found).starts_with(c.outcome))
          << c.url << ": " << std::get<std::string>(found);
    }
  }
}

}  // namespace
}  // namespace pallion::publish
