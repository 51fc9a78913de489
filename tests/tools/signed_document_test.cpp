// The gzip copies the publisher writes beside its signed documents, for
// hosts that serve precompressed files.
#include "publish/signed_document.hpp"

#include <gtest/gtest.h>

#include "engine/release_manifest.hpp"
#include "engine/signature_verifier.hpp"
#include "engine/signed_envelope.hpp"
#include "publish/signing_key.hpp"
#include "published_origin.hpp"
#include "support/test_files.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;
using testbench::read_file_text;

TEST(SignedDocument, EveryPublishedDocumentHasACopyThatLaunchersReadAsTheSameDocument) {
  PublishedOrigin scene;
  scene.release("1-0", 1);
  const auto key = public_key(SigningKey::load(scene.key()).raw_public());
  std::size_t documents = 0;
  for (const auto& entry : fs::recursive_directory_iterator(scene.origin())) {
    if (entry.path().extension() != ".json") continue;
    SCOPED_TRACE(entry.path().string());
    ++documents;
    const fs::path copy = gzip_copy_of(entry.path());
    ASSERT_TRUE(fs::is_regular_file(copy));
    const std::string plain = read_file_text(entry.path());
    const std::string packed = read_file_text(copy);
    EXPECT_LT(packed.size(), plain.size());
    EXPECT_EQ(read_signed_body(packed, true, MANIFEST_LIMIT, *key),
              read_signed_body(plain, false, MANIFEST_LIMIT, *key));
  }
  // The head, the manifest and the pack's recipe.
  EXPECT_EQ(documents, 3u);
}

// `sign` writes any envelope; over a published document, the copy that
// hosts send in its place must not keep the document it replaced.
TEST(SignedDocument, SignReplacesAnExistingCopyAndMakesNoNewOne) {
  PublishedOrigin scene;
  scene.release("1-0", 1);
  const fs::path head = scene.origin() / "launcher" / "latest.json";
  const fs::path payload = scene.origin().parent_path() / "payload.json";
  testbench::write_file_bytes(payload, R"({"edited":true})");
  const fs::path elsewhere = scene.origin().parent_path() / "envelope.json";
  for (const fs::path& out : {head, elsewhere}) {
    Outcome signed_ = publish(
        {"sign", "--key", scene.key().string(), "--in", payload.string(), "--out", out.string()});
    ASSERT_EQ(signed_.code, 0) << signed_.err;
  }
  EXPECT_EQ(read_file_text(gzip_copy_of(head)), gzip_bytes(read_file_text(head)));
  EXPECT_FALSE(fs::exists(gzip_copy_of(elsewhere)));
}

// The same document always gives the same bytes, so publishing it again
// changes no file and no cache; the header carries no name and no time.
TEST(SignedDocument, TheCopyOfADocumentIsAlwaysTheSame) {
  const std::string document(5000, 'x');
  const std::string copy = gzip_bytes(document);
  EXPECT_EQ(gzip_bytes(document), copy);
  ASSERT_GE(copy.size(), 10u);
  EXPECT_EQ(copy.substr(0, 3), std::string("\x1f\x8b\x08", 3)) << "gzip, deflate";
  EXPECT_EQ(copy[3], '\0') << "no name or comment";
  EXPECT_EQ(copy.substr(4, 4), std::string(4, '\0')) << "no time";
}

}  // namespace
}  // namespace pallion::publish
