#pragma once

#include "ui/image.hpp"
#include "ui/rect.hpp"

// The dark veil over the postcards: strongest at the left edge, where the
// news lie, and at the bottom, where the status bar lies, and clear over the
// top right so that the picture still shows.
//
// Pure drawing: any thread.
namespace pallion::launcher::gui {

// A w × h ARGB8888 image of RGB (4, 10, 30) whose alpha falls from 170 at
// the left edge to 0 at 55 % of the width (in 4-pixel strips) and rises from
// 0 at 55 % of the height to about 200 at the bottom (in 2-pixel bands laid
// over the left gradient).
ui::Image make_shade(int w, int h);

// A part of that shade that is wholly transparent: the top right, right of
// the left gradient and above the bottom one. Drawing may skip it.
ui::Rect clear_part_of_shade(int w, int h);

}  // namespace pallion::launcher::gui
