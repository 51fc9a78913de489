/*
 * Saves a real PNG under a folder with accented names, loads it back with load_art_image, and
 * checks that a broken file, a missing file and a folder each give an empty image.
 */
#include "launcher/gui/art_image.hpp"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_folder.hpp"

namespace pallion::launcher::gui {
namespace {

namespace fs = std::filesystem;

TEST(ArtImage, LoadsUnderANonAsciiFolderAndDropsWhatIsNoPicture) {
  TempFolder temp;
  fs::path folder = temp.path() / u8"Usuários" / u8"João";
  fs::create_directories(folder);
  ui::Image made = ui::make_image(6, 4);
  // IMG_SavePNG takes its file name as UTF-8 on each platform, so the path is converted explicitly
  // instead of through the system's narrow encoding.
  std::u8string png = (folder / "logo.png").u8string();
  ASSERT_EQ(IMG_SavePNG(made.get(), reinterpret_cast<const char*>(png.c_str())), 0);
  std::ofstream(folder / "broken.png") << "not a picture";

  ui::Image logo = load_art_image(folder / "logo.png");
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->w, 6);
  EXPECT_EQ(logo->h, 4);
  EXPECT_EQ(logo->format->format, SDL_PIXELFORMAT_ARGB8888);
  EXPECT_FALSE(load_art_image(folder / "broken.png"));
  EXPECT_FALSE(load_art_image(folder / "missing.png"));
  EXPECT_FALSE(load_art_image(folder)) << "a folder is no picture";
}

}  // namespace
}  // namespace pallion::launcher::gui
