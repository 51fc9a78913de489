/*
 * Checks how the launcher's arguments are split between its own options and the game's, and how
 * they are rebuilt for a restarted launcher. parse_command_line gives a LaunchOptions or throws
 * UsageError, while relaunch_arguments works on the arguments as typed and returns a new list. The
 * two must agree on which spellings count as an option, such as unique prefixes and values joined
 * by an equals sign.
 */
#include "launcher/command_line.hpp"

#include <gtest/gtest.h>

namespace pallion::launcher {
namespace {

using Args = std::vector<std::string>;

TEST(CommandLine, ReadsEveryOptionAndItsUniquePrefixes) {
  // Each shortened form fits just one option: "--no" can only be --no-launch, and "--rep" only
  // --repair.
  LaunchOptions o = parse_command_line(
      {"--install-dir", "D", "--check-only", "--no", "--rep", "--classic", "--tls", "--skip"});
  EXPECT_EQ(o.install_dir, std::filesystem::path("D"));
  EXPECT_TRUE(o.check_only && o.no_launch && o.repair && o.classic_ui && o.tls_self_test &&
              o.skip_launcher_update);
  EXPECT_TRUE(o.game_args.empty());
}

TEST(CommandLine, TakesAValueJoinedByEquals) {
  EXPECT_EQ(parse_command_line({"--install-dir=C:/Jogos/OK"}).install_dir,
            std::filesystem::path("C:/Jogos/OK"));
  // Both short cuts combine: the prefix is matched on the part before the equals sign.
  EXPECT_EQ(parse_command_line({"--inst=x"}).install_dir, std::filesystem::path("x"));
}

TEST(CommandLine, PassesEveryOtherArgumentToTheGameInOrder) {
  // "D" is used up as the folder, but "x" follows an unknown option and goes to the game. An
  // unknown argument does not end the parsing, so --no-launch is still recognised after it.
  LaunchOptions o =
      parse_command_line({"--install-dir", "D", "-fullscreen", "x", "--windowed", "--no-launch"});
  EXPECT_EQ(o.game_args, (Args{"-fullscreen", "x", "--windowed"}));
  EXPECT_TRUE(o.no_launch);
}

TEST(CommandLine, HelpIsAskedByEitherForm) {
  EXPECT_TRUE(parse_command_line({"-h"}).help);
  EXPECT_TRUE(parse_command_line({"--help"}).help);
  EXPECT_TRUE(parse_command_line({"--he"}).help);
  std::string usage = usage_text();
  for (const char* text :
       {"the previous minimal window", "packaging check: create the HTTPS contexts and exit",
        "after a failed launcher swap: update only the game"})
    EXPECT_NE(usage.find(text), std::string::npos) << text;
}

TEST(CommandLine, RefusesAmbiguousPrefixesAndMissingValues) {
  const Args bad[] = {
      {"--c"},                    // --check-only or --classic-ui
      {"--install-dir"},          // no value
      {"--install-dir", "--no"},  // an option where the value must be
      {"--repair=yes"},           // a switch takes no value
  };
  for (const auto& args : bad) {
    SCOPED_TRACE(testing::PrintToString(args));
    EXPECT_THROW(parse_command_line(args), UsageError);
  }
}

TEST(CommandLine, RelaunchArgumentsDropEverySkipFlag) {
  // Matching is on the full spelling: both copies go, and the shorter "--skip" is passed on
  // unchanged.
  Args args = {"--skip-launcher-update", "--no-launch", "x", "--skip-launcher-update", "--skip"};
  EXPECT_EQ(relaunch_arguments(args), (Args{"--no-launch", "x", "--skip"}));
}

// The restarted launcher runs in its own folder, so the install folder goes
// on as the absolute path it named here, in whichever form it was typed.
TEST(CommandLine, RelaunchArgumentsNameTheInstallFolderAbsolutely) {
  // Stands for the already resolved install folder; it replaces the typed value, while the option
  // keeps the spelling it was typed with. A repeated option has each of its values replaced, so
  // "a" becomes "/games/ok" too. "-install-dir" with one dash is not the launcher's option and
  // stays as it is.
  const std::filesystem::path folder = "/games/ok";
  const std::pair<Args, Args> cases[] = {
      {{"--no-launch", "--install-dir", "ok", "-windowed"},
       {"--no-launch", "--install-dir", "/games/ok", "-windowed"}},
      {{"--install-dir=ok", "--no-launch"}, {"--install-dir=/games/ok", "--no-launch"}},
      {{"--inst", "ok"}, {"--inst", "/games/ok"}},
      {{"--install=ok", "--skip-launcher-update"}, {"--install=/games/ok"}},
      {{"--install-dir", "a", "--install-dir", "ok"},
       {"--install-dir", "/games/ok", "--install-dir", "/games/ok"}},
      {{"--no-launch", "-install-dir", "x"}, {"--no-launch", "-install-dir", "x"}},
  };
  for (const auto& [typed, passed] : cases) {
    SCOPED_TRACE(testing::PrintToString(typed));
    EXPECT_EQ(relaunch_arguments(typed, folder), passed);
  }
}

TEST(CommandLine, LimitRate_TakesBytesASecond) {
  // No option leaves the value unset, which differs from an explicit 0, checked below.
  EXPECT_FALSE(parse_command_line({}).limit_rate);
  // K is 1024 and M is 1024 times 1024, in either case: 500 * 1024 = 512000 and 2 * 1048576 =
  // 2097152.
  EXPECT_EQ(parse_command_line({"--limit-rate", "500K"}).limit_rate, 512000);
  EXPECT_EQ(parse_command_line({"--limit=2m"}).limit_rate, 2097152);
  EXPECT_EQ(parse_command_line({"--limit-rate", "0"}).limit_rate, 0);
  for (const char* bad : {"1000", "fast", "-5", "10G", "", "1.5M"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parse_command_line({"--limit-rate", bad}), UsageError);
  }
  EXPECT_NE(usage_text().find("--limit-rate BYTES"), std::string::npos);
}

TEST(CommandLine, RelaunchArguments_KeepTheRateLimitAsTyped) {
  const std::filesystem::path folder = "/games/ok";
  // The rate stays "500K" rather than becoming 512000, so the restarted launcher parses it again.
  // Without a typed --install-dir, as in the next case, none is added.
  EXPECT_EQ(relaunch_arguments({"--limit-rate", "500K", "--install-dir", "ok"}, folder),
            (Args{"--limit-rate", "500K", "--install-dir", "/games/ok"}));
  EXPECT_EQ(relaunch_arguments({"--limit-rate=64K"}, folder), (Args{"--limit-rate=64K"}));
}

}  // namespace
}  // namespace pallion::launcher
