/*
 * Checks SHA-256 hashing against published digests, then uses the in-memory result as the
 * reference for files read from disk. The last test pins how paths that cannot be read as files
 * fail.
 */
#include "support/digest.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "support/durable_file.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

TEST(Digest, HashesBytesAsLowerCaseHex) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digest, HashesAWholeFileReadInPieces) {
  TempFolder dir;
  std::string big(200000, 'x');
  // The odd byte at offset 123456 breaks up the uniform run, so hashing its piece out of place
  // would change the digest.
  big[123456] = 'y';
  write_file(dir.path() / "big", big);
  EXPECT_EQ(digest(dir.path() / "big"), sha256_hex(big));
  write_file(dir.path() / "empty", "");
  EXPECT_EQ(digest(dir.path() / "empty"), sha256_hex(""));
}

TEST(Digest, FailsWithTheFileSystemsOwnFailure) {
  TempFolder dir;
  try {
    digest(dir.path() / "missing");
    FAIL() << "no failure";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
  }
  EXPECT_THROW(digest(dir.path()), std::system_error);  // a folder cannot be read as a file
}

}  // namespace
}  // namespace pallion
