/*
 * Holds one InstallLock and tries a second on the same path, which must fail with an UpdateError
 * until the first goes out of scope. A path that cannot be opened as a file must fail as a
 * std::system_error instead, so that the player is not told of a second program that does not
 * exist.
 */
#include "engine/install_lock.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/update_error.hpp"
#include "support/temp_folder.hpp"

namespace pallion {
namespace {

TEST(InstallLock, SecondHolder_FailsWithMessageUntilFirstLeaves) {
  TempFolder folder;
  auto path = folder.path() / ".kvx-update" / "running.lock";
  {
    InstallLock first(path);
    try {
      InstallLock second(path);
      ADD_FAILURE() << "the second lock was taken";
    } catch (const UpdateError& failure) {
      EXPECT_STREQ(failure.what(), "O jogo ou outro atualizador já está aberto nesta pasta.");
    }
  }
  // The macro's own block ends this lock at once, so the file is read after the release and must
  // still be there with its "0".
  EXPECT_NO_THROW(InstallLock again(path));
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "0");
}

TEST(InstallLock, UnopenableFile_IsNotAnUpdateError) {
  TempFolder folder;
  std::filesystem::create_directories(folder.path() / "running.lock");
  try {
    InstallLock lock(folder.path() / "running.lock");
    ADD_FAILURE() << "a folder was locked as a file";
  } catch (const UpdateError&) {
    ADD_FAILURE() << "an UpdateError";
  } catch (const std::system_error&) {
  }
}

}  // namespace
}  // namespace pallion
