/*
 * Checks which archive member names launcher_member_components accepts and into which path parts
 * it splits them. It works on the name alone, so nothing is unpacked here.
 */
#include "engine/launcher_unpack.hpp"

#include <gtest/gtest.h>

namespace pallion {
namespace {

// nullopt stands for a refused name.
struct MemberCase {
  const char* name;
  std::optional<std::vector<std::string>> components;
};

TEST(LauncherMemberRule, TakesOnlyTheLaunchersOwnNames) {
  using Parts = std::vector<std::string>;
  // Empty and "." parts drop out, but ".." refuses the name wherever it stands, even where the
  // path would stay inside _launcher. Case counts, and a name that leaves no file below _launcher
  // is refused.
  const MemberCase cases[] = {
      {"Pallion.exe", Parts{"Pallion.exe"}},
      {"_launcher/a.dll", Parts{"_launcher", "a.dll"}},
      {"_launcher/x/y.dat", Parts{"_launcher", "x", "y.dat"}},
      {"_launcher/./a.dll", Parts{"_launcher", "a.dll"}},
      {"_launcher//a.dll", Parts{"_launcher", "a.dll"}},
      {"pallion.exe", std::nullopt},
      {"./Pallion.exe", std::nullopt},
      {"sub/Pallion.exe", std::nullopt},
      {"_launcher", std::nullopt},
      {"_launcher/", std::nullopt},
      {"/_launcher/a.dll", std::nullopt},
      {"_launcher/../a.dll", std::nullopt},
      {"_launcher/x/../../y", std::nullopt},
      {"_launcher/..", std::nullopt},
      {"_launcher/x/..", std::nullopt},
      {"_launcher/.", std::nullopt},
      {"../x", std::nullopt},
      {"C:a.dll", std::nullopt},
      {"_launcher/C:a.dll", std::nullopt},
      {"_launcher\\a.dll", std::nullopt},
      {"other/a.dll", std::nullopt},
  };
  for (const MemberCase& c : cases)
    EXPECT_EQ(launcher_member_components(c.name), c.components) << c.name;
}

}  // namespace
}  // namespace pallion
