/*
 * Pins the two built-in layouts, DESKTOP and ANDROID, value by value, and checks that a Layout
 * built by hand gives back what its constructor was given. Name lists are compared as NameSet
 * values. The Portuguese texts are the messages used when the required file is absent.
 */
#include "engine/layout.hpp"

#include <gtest/gtest.h>

namespace pallion {
namespace {

TEST(Layout, Desktop_HoldsTheGameClientFilesAndFolders) {
  EXPECT_EQ(DESKTOP.required(), "PLXClient.exe");
  EXPECT_EQ(DESKTOP.files(), (NameSet{"PLXClient.exe", "client.json", "LEIA-ME.txt"}));
  EXPECT_EQ(DESKTOP.folders(), (NameSet{"_internal", "duskwander"}));
  EXPECT_EQ(DESKTOP.archive_prefix(), "Pallion/");
  EXPECT_TRUE(DESKTOP.whole_archive());
  EXPECT_TRUE(DESKTOP.pack_patches());
  EXPECT_EQ(DESKTOP.missing(), "O executável do jogo está ausente.");
}

// The required file is not repeated in files(): it lies below the folder "preview", which already
// covers it.
TEST(Layout, Android_HoldsThePhoneFilesAndFolders) {
  EXPECT_EQ(ANDROID.required(), "preview/profile.json");
  EXPECT_EQ(ANDROID.files(), (NameSet{"connection.json"}));
  EXPECT_EQ(ANDROID.folders(), (NameSet{"_internal", "preview", "server"}));
  EXPECT_EQ(ANDROID.archive_prefix(), "game-data/");
  EXPECT_FALSE(ANDROID.whole_archive());
  EXPECT_FALSE(ANDROID.pack_patches());
  EXPECT_EQ(ANDROID.missing(), "A atualização não contém os arquivos essenciais do jogo.");
}

TEST(Layout, Constructor_KeepsEveryFieldAsGiven) {
  // The options leave out whole_archive, so the checks below also pin its default, false.
  const Layout layout{"bin/game",
                      {"readme"},
                      {"bin", "data"},
                      {.archive_prefix = "x/", .pack_patches = true, .missing = "gone"}};
  EXPECT_EQ(layout.required(), "bin/game");
  EXPECT_EQ(layout.files(), (NameSet{"readme"}));
  EXPECT_EQ(layout.folders(), (NameSet{"bin", "data"}));
  EXPECT_EQ(layout.archive_prefix(), "x/");
  EXPECT_FALSE(layout.whole_archive());
  EXPECT_TRUE(layout.pack_patches());
  EXPECT_EQ(layout.missing(), "gone");
}

}  // namespace
}  // namespace pallion
