// Publishing into an origin folder that already holds a release: what is
// there already is reused only when it holds what its name promises, so a
// damaged file (a disk fault, a copy cut short) is mended by the next
// publish instead of being announced again.
#include <gtest/gtest.h>

#include "published_origin.hpp"
#include "support/digest.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;

TEST(Republish, AnExistingObjectOrPackWithOtherBytesIsReplaced) {
  PublishedOrigin published;
  published.release("1-0", 1, "objects");
  const Json rows = published.document("manifests/1-0.json")["files"];
  const auto object_of = [&](const std::string& path) {
    return published.file_of(rows[published.row_index("1-0", path)]["object"].get<std::string>());
  };
  const fs::path deflated = object_of("LEIA-ME.txt");
  const fs::path stored = object_of("_internal/data/noise.bin");
  // Packs go out verbatim, named by their digest.
  const fs::path pack =
      published.origin() / "packs" /
      (digest(published.game() / "_internal" / "packs" / "resources.dat") + ".dat");
  for (const fs::path& file : {deflated, stored, pack}) {
    ASSERT_TRUE(fs::is_regular_file(file)) << file;
    fs::resize_file(file, 0);  // as a copy cut short by a crash leaves it
  }
  ASSERT_NE(published.audit().code, 0) << "the damage is not what a launcher refuses";

  published.release("1-1", 2, "objects");
  const Outcome audit = published.audit();
  EXPECT_EQ(audit.code, 0) << audit.out;
  for (const fs::path& file : {deflated, stored, pack}) EXPECT_GT(fs::file_size(file), 0u) << file;
}

}  // namespace
}  // namespace pallion::publish
