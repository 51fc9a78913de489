#pragma once

#include <filesystem>

// The art the package ships, for tests and benchmarks that draw the whole
// window: the source tree's manifest and the pictures the art generator
// painted into the build folder (the "art" target). The font is the kit's
// default face, which is the one the package carries. Header-only, for the
// test programs and the benchmarks alike.
namespace pallion::launcher::gui::testing {

inline void copy_painted_art(const std::filesystem::path& art) {
  namespace fs = std::filesystem;
  fs::create_directories(art);
  fs::copy_file(fs::path(PALLION_SOURCE_DIR) / "art" / "manifest.json", art / "manifest.json");
  for (const auto& entry : fs::directory_iterator(fs::path(PALLION_BINARY_DIR) / "art")) {
    if (entry.path().extension() == ".png")
      fs::copy_file(entry.path(), art / entry.path().filename());
  }
}

}  // namespace pallion::launcher::gui::testing
