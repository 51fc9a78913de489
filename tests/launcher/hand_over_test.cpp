/*
 * Checks the command that starts a staged launcher in place of the running one, and the refusal
 * when no running launcher can be replaced.
 */
#include "launcher/hand_over.hpp"

#include <gtest/gtest.h>

namespace pallion::launcher {
namespace {

namespace fs = std::filesystem;

TEST(HandOver, StartsTheStagedLauncherWithThePlayersArgumentsAfterTheSwapOnes) {
  // Both copies of --skip-launcher-update are dropped, wherever they stand; the remaining
  // arguments keep their order behind the swap's own. The number 4242 becomes the process id to
  // wait for, passed as text.
  platform::ProcessSpec spec = hand_over_command(
      "/games/ok/.kvx-update/launcher-0123456789abcdef", "/games/ok", 4242,
      {"--skip-launcher-update", "--repair", "-windowed", "--skip-launcher-update"});
  EXPECT_EQ(spec.program, fs::path("/games/ok/.kvx-update/launcher-0123456789abcdef/Pallion.exe"));
  EXPECT_EQ(spec.args, (std::vector<std::string>{"--finish-launcher-update", "/games/ok",
                                                 "--wait-pid", "4242", "--repair", "-windowed"}));
  EXPECT_EQ(spec.working_folder, fs::path("/games/ok/.kvx-update/launcher-0123456789abcdef"));
  EXPECT_TRUE(spec.detached);
  EXPECT_FALSE(spec.output_file);
}

TEST(HandOver, ADevelopmentRunHasNoLauncherToReplace) {
  // The test program runs from the build tree, without a _launcher beside it.
  EXPECT_EQ(running_launcher(), std::nullopt);
  // The call must throw rather than start something from the folder it is given.
  EXPECT_THROW(hand_over("/nowhere", {}), std::logic_error);
}

}  // namespace
}  // namespace pallion::launcher
