#pragma once

#include <SDL_ttf.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

// The font faces of one kit, made on first use per (pixel size, bold) and
// kept for the kit's life.
//
// Window thread only. The object holds one reference on SDL_ttf (TTF_Init is
// counted), owns its faces and the font bytes they read from, and closes the
// faces before it lets the bytes and the library go.
namespace pallion::ui {

class FontFaces {
 public:
  // No bytes means the default face, read from disk on first use.
  explicit FontFaces(std::optional<std::string> font_data);
  ~FontFaces();
  FontFaces(const FontFaces&) = delete;
  FontFaces& operator=(const FontFaces&) = delete;

  // Throws std::runtime_error when the face cannot be made.
  TTF_Font* face(int pixel_size, bool bold);
  std::size_t count() const { return faces_.size(); }

  // The default face's file, found when the kit was built.
  static const char* default_font_path();

 private:
  const std::string& bytes();

  std::optional<std::string> data_;
  std::map<std::pair<int, bool>, TTF_Font*> faces_;
};

}  // namespace pallion::ui
