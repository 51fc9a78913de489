/*
 * Draws single lines and wrapped paragraphs on the view's canvas. paragraph() has lines() break
 * the text and hands each line to text(), which renders and places it. Both ask for a face of the
 * same scaled size, at least 8, and the same weight, so a line is drawn with the face that it was
 * broken for.
 */
#include <algorithm>

#include "ui/composition.hpp"
#include "ui/front_view.hpp"
#include "ui/rounding.hpp"
#include "ui/text_render.hpp"

namespace pallion::ui {
namespace {

constexpr Rgb SHADOW{0, 0, 8};
constexpr std::uint8_t SHADOW_OPACITY = 150;
constexpr double LINE_STEP = 1.45;  // line height as a multiple of the text size

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    // Empty parts are kept: "a\n\nb" gives "a", "" and "b", so a blank line in a paragraph keeps
    // its height.
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::string trimmed(const std::string& text) {
  constexpr const char* WHITE = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(WHITE);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(WHITE) - first + 1);
}

}  // namespace

Rect FrontView::text(std::string_view value, double x, double y, const TextOptions& options) {
  SDL_Surface* target = canvas();
  TTF_Font* f = face(std::max(8, s(options.size)), options.bold);
  std::string shown(value);
  if (options.width && text_width(f, shown) > *options.width) {
    shown = with_ellipsis(f, std::move(shown), *options.width);
  }
  const Image image = render_text(f, shown, options.color);
  const int w = image ? image->w : 0;
  // An empty text has no image but still reports the font's height, with width 0.
  const int h = image ? image->h : TTF_FontHeight(f);
  const int left_x = round_half_even(x);
  const int top = round_half_even(y);
  int left = left_x;
  if (options.center) {
    left = left_x - floor_div2(w);
  } else if (options.right) {
    left = left_x - w;
  }
  // The shadow goes down first so that the text covers it.
  if (image && options.shadow) {
    const Image shadow = render_text(f, shown, SHADOW);
    const int offset = std::max(1, s(1));
    compose(target, shadow.get(), left + offset, top + offset, SHADOW_OPACITY);
  }
  if (image) compose(target, image.get(), left, top);
  return {left, top, w, h};
}

std::vector<std::string> FrontView::lines(std::string_view value, int width, double size,
                                          bool bold) {
  TTF_Font* f = face(std::max(8, s(size)), bold);
  std::vector<std::string> out;
  for (const std::string& paragraph : split(value, '\n')) {
    std::string line;
    for (const std::string& word : split(paragraph, ' ')) {
      // Trimming removes the space before a first word and the one that an empty word, from a
      // double space, leaves behind.
      std::string candidate = trimmed(line + " " + word);
      // A word wider than the width gets a line of its own and is not broken.
      if (!line.empty() && text_width(f, candidate) > width) {
        out.push_back(std::move(line));
        line = word;
      } else {
        line = std::move(candidate);
      }
    }
    out.push_back(std::move(line));
  }
  return out;
}

double FrontView::paragraph(std::string_view value, double x, double y, int width,
                            const ParagraphOptions& options) {
  // A line height of 0 counts as unset: size 10 then steps by s(14.5).
  const int step = options.line_height && *options.line_height != 0 ? s(*options.line_height)
                                                                    : s(options.size * LINE_STEP);
  const double line_x = options.center ? x + width / 2.0 : x;
  for (const std::string& line : lines(value, width, options.size, options.bold)) {
    text(line, line_x, y,
         {.color = options.color,
          .size = options.size,
          .bold = options.bold,
          .center = options.center});
    y += step;
  }
  return y;
}

}  // namespace pallion::ui
