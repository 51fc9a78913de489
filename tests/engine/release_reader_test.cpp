// The reader that meets a manifest's rows one by one. Its outcome on every
// case of the manifest's check tables is compared with the whole tree's in
// release_manifest_test.cpp; here are the shapes only it has to mind.
#include "engine/release_reader.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/update_error.hpp"
#include "manifest_samples.hpp"
#include "support/unicode_text.hpp"

namespace pallion {
namespace {

using namespace testing_manifest;

std::string failure_of(const std::string& text, const Json& head = sample_head()) {
  RecordingAddressCheck addresses;
  try {
    read_checked_release(text, head, DESKTOP, addresses.check());
    return "";
  } catch (const UpdateError& error) {
    return error.what();
  }
}

std::vector<std::string> paths_of(const std::string& text) {
  RecordingAddressCheck addresses;
  std::vector<std::string> paths;
  for (const ReleaseRow& row :
       read_checked_release(text, sample_head(), DESKTOP, addresses.check()).rows)
    paths.push_back(row.path);
  return paths;
}

// Members after the list, or the list twice: the rows read so far were not
// checked against what the whole document holds, so the reader takes the
// whole tree's checks.
TEST(ReleaseReader, MembersAfterTheListAreReadAsTheWholeTreeReadsThem) {
  const std::string files = sample_manifest()["files"].dump();
  const std::string archive = sample_manifest()["archive"].dump();
  const std::string top = R"({"version":"2024-07-b","sequence":42,"protocol":2,)";
  // The range rows are valid only against the archive that comes after them.
  EXPECT_EQ(paths_of(top + R"("files":)" + files + R"(,"archive":)" + archive + "}"),
            (std::vector<std::string>{"PLXClient.exe", "_internal/a.dll", "duskwander/b.pak"}));
  // A later list takes the place of the earlier one, as in a tree.
  EXPECT_EQ(
      paths_of(top + R"("archive":)" + archive + R"(,"files":[1],"files":)" + files + "}").size(),
      3u);
  // A version after the list is the one checked against the head.
  EXPECT_EQ(failure_of(top + R"("archive":)" + archive + R"(,"files":)" + files +
                       R"(,"version":"other"})"),
            "Manifesto de outra versão.");
}

// A row that fails comes before the members that must equal the head's in
// the text, but the members' failure is the one raised, as a tree's checks
// raise it.
TEST(ReleaseReader, TheMembersFailBeforeARowDoes) {
  Json manifest = sample_manifest();
  manifest["files"][1]["sha256"] = "not a digest";
  EXPECT_EQ(failure_of(manifest.dump()), "Hash inválido.");
  Json head = sample_head();
  head["sequence"] = 43;
  EXPECT_EQ(failure_of(manifest.dump(), head), "Manifesto de outra versão.");
}

TEST(ReleaseReader, TextThatIsNoJsonOrNestsTooDeepIsRefusedAsText) {
  const std::string start = R"({"version":"2024-07-b","sequence":42,"protocol":2,"files":[)";
  RecordingAddressCheck addresses;
  for (const std::string& text :
       {start + "{}", start + "{}]} x",
        start + std::string(JSON_DEPTH_LIMIT, '[') + std::string(JSON_DEPTH_LIMIT, ']') + "]}"}) {
    SCOPED_TRACE(text.substr(0, 80));
    EXPECT_THROW(read_checked_release(text, sample_head(), DESKTOP, addresses.check()),
                 JsonTextError);
  }
}

TEST(ReleaseReader, ReadsTextInUtf16) {
  const std::string utf8 = sample_manifest().dump();
  std::string utf16le;
  for (char c : utf8) {
    utf16le += c;
    utf16le += '\0';
  }
  EXPECT_EQ(paths_of(utf16le).size(), 3u);
}

TEST(ReleaseReader, AtMostOneHundredThousandRows) {
  std::string text = R"({"version":"2024-07-b","sequence":42,"protocol":2,"files":[)" +
                     object_row("PLXClient.exe").dump();
  const auto add_rows = [&text](int from, int to) {
    for (int i = from; i < to; ++i)
      text += "," + object_row("_internal/f" + std::to_string(i)).dump();
  };
  add_rows(1, 100000);
  EXPECT_EQ(paths_of(text + "]}").size(), 100000u);
  add_rows(100000, 100001);
  EXPECT_EQ(failure_of(text + "]}"), "Lista de arquivos inválida.");
}

}  // namespace
}  // namespace pallion
