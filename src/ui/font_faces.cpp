/*
 * Opens font faces from one block of font bytes and hands out the same face for each repeated size
 * and weight. The bytes are given at construction or loaded from the default file when the first
 * face is needed. Callers borrow the pointers, which die with this object.
 */
#include "ui/font_faces.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pallion::ui {

FontFaces::FontFaces(std::optional<std::string> font_data) : data_(std::move(font_data)) {
  // If this throws, the destructor does not run, so TTF_Quit is not called for an initialisation
  // that failed.
  if (TTF_Init() != 0) throw std::runtime_error(std::string("TTF_Init: ") + TTF_GetError());
}

FontFaces::~FontFaces() {
  for (auto& [key, font] : faces_) TTF_CloseFont(font);
  TTF_Quit();
}

const char* FontFaces::default_font_path() {
  return PALLION_DEFAULT_FONT;
}

const std::string& FontFaces::bytes() {
  if (!data_) {
    std::ifstream in(default_font_path(), std::ios::binary);
    if (!in) {
      throw std::runtime_error(std::string("cannot open the default font ") + default_font_path());
    }
    std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad() || content.empty()) {
      throw std::runtime_error(std::string("the default font is missing or empty: ") +
                               default_font_path());
    }
    // Stored only after a complete read, so a failed attempt leaves data_ empty and the next call
    // tries again.
    data_ = std::move(content);
  }
  return *data_;
}

TTF_Font* FontFaces::face(int pixel_size, bool bold) {
  const auto key = std::make_pair(pixel_size, bold);
  if (auto found = faces_.find(key); found != faces_.end()) return found->second;
  const std::string& font = bytes();
  // The face reads from the bytes for as long as it lives; they belong to
  // this object and outlive every face it made.
  SDL_RWops* stream = SDL_RWFromConstMem(font.data(), static_cast<int>(font.size()));
  if (stream == nullptr)
    throw std::runtime_error(std::string("SDL_RWFromConstMem: ") + SDL_GetError());
  // The 1 hands the stream to SDL_ttf, which closes it even when opening fails.
  TTF_Font* made = TTF_OpenFontRW(stream, 1, pixel_size);
  if (made == nullptr) throw std::runtime_error(std::string("TTF_OpenFontRW: ") + TTF_GetError());
  // The style is part of the face's state, so bold needs a face of its own.
  if (bold) TTF_SetFontStyle(made, TTF_STYLE_BOLD);
  faces_.emplace(key, made);
  return made;
}

}  // namespace pallion::ui
