#include "ui/text_render.hpp"

#include <stdexcept>

#include "ui/utf8_edit.hpp"

namespace pallion::ui {

int text_width(TTF_Font* face, const std::string& text) {
  if (text.empty()) return 0;
  int w = 0;
  int h = 0;
  if (TTF_SizeUTF8(face, text.c_str(), &w, &h) != 0) {
    throw std::runtime_error(std::string("TTF_SizeUTF8: ") + TTF_GetError());
  }
  return w;
}

Image render_text(TTF_Font* face, const std::string& text, Rgb colour) {
  if (text.empty()) return nullptr;
  const SDL_Color c{colour.r, colour.g, colour.b, 255};
  SDL_Surface* surface = TTF_RenderUTF8_Blended(face, text.c_str(), c);
  // A text of characters without width (a zero-width space, a byte order
  // mark) has no surface either; it is drawn as nothing, like an empty one.
  if (surface == nullptr && text_width(face, text) == 0) return nullptr;
  return adopt_surface(surface, "TTF_RenderUTF8_Blended");
}

std::string with_ellipsis(TTF_Font* face, std::string text, int width) {
  while (!text.empty() && text_width(face, text + ELLIPSIS) > width) drop_last_code_point(text);
  return text + ELLIPSIS;
}

}  // namespace pallion::ui
