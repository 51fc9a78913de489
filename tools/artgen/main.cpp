// Paints the launcher window's art into a folder: the map postcards, the
// logo, the window icon and the Windows icon file. Run by the build; the
// same inputs always give the same files.
//
//   pallion-artgen OUTPUT_FOLDER LOGO_FONT
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <array>
#include <exception>
#include <filesystem>
#include <iostream>

#include "emblem.hpp"
#include "ico_file.hpp"
#include "map_postcard.hpp"
#include "painting.hpp"
#include "ui/scaling.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pallion::artgen;

struct Card {
  const char* file;
  Region region;
};

// The file names are those of art/manifest.json, which gives each its place
// names.
constexpr std::array<Card, 5> CARDS = {{
    {"vallen-coast.png", {Terrain::coast, 1207}},
    {"kardra-highlands.png", {Terrain::highlands, 3301}},
    {"ysmer-marsh.png", {Terrain::marsh, 4409}},
    {"sahl-dunes.png", {Terrain::desert, 5807}},
    {"orvel-isles.png", {Terrain::isles, 7703}},
}};

// Twice the window's height of 720 plus room to pan: the backdrop enlarges a
// card by two and moves the view across it.
constexpr int CARD_WIDTH = 720;
constexpr int CARD_HEIGHT = 405;

void paint_all(const fs::path& out, const fs::path& font) {
  fs::create_directories(out);
  for (const Card& card : CARDS)
    save_png(paint_map(card.region, CARD_WIDTH, CARD_HEIGHT).image().get(), out / card.file);
  save_png(paint_logo(font, 760, 220).get(), out / "logo.png");
  pallion::ui::Image icon = paint_icon(256);
  save_png(pallion::ui::scale_smooth(icon.get(), 64, 64).get(), out / "icon.png");
  std::vector<IconImage> sizes;
  for (int size : {256, 48, 32, 16}) {
    pallion::ui::Image scaled =
        size == 256 ? paint_icon(256) : pallion::ui::scale_smooth(icon.get(), size, size);
    sizes.push_back({size, png_bytes(scaled.get())});
  }
  write_ico(out / "OrvandelKorvane.ico", sizes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pallion-artgen OUTPUT_FOLDER LOGO_FONT\n";
    return 2;
  }
  if (TTF_Init() != 0) {
    std::cerr << "pallion-artgen: " << TTF_GetError() << "\n";
    return 1;
  }
  int status = 0;
  try {
    paint_all(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::cerr << "pallion-artgen: " << e.what() << "\n";
    status = 1;
  }
  TTF_Quit();
  return status;
}
