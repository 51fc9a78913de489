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
  // Each step below measures all that is left, so a long text (a game
  // server's news title may fill its whole answer) would cost the square of
  // its length, minutes a frame. A text only grows wider as characters are
  // added, so every part longer than a leading part that is already too wide
  // would be dropped anyway: the cut starts there. The parts grow by
  // doubling and end before a lead byte, where a step's cut also ends.
  for (std::size_t end = 64; end < text.size(); end *= 2) {
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
    if (end < text.size() && text_width(face, text.substr(0, end)) > width) {
      text.erase(end);
      break;
    }
  }
  while (!text.empty() && text_width(face, text + ELLIPSIS) > width) drop_last_code_point(text);
  return text + ELLIPSIS;
}

}  // namespace pallion::ui
