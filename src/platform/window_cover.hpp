#pragma once

struct SDL_Window;

// Whether a window can be seen at all once it is shown: other windows may
// lie over every pixel of it. A window nobody can see need not be drawn, so
// the launcher window sleeps while the player works in another program.
//
// Built into a library of its own beside the platform layer, since it needs
// the window system, which headless builds do without. Call it on the
// thread that owns the window.
namespace pallion::platform {

// True when the windows above `window` in the stacking order cover all of
// it. A window system this cannot ask (or a failed query) gives false: the
// window then goes on drawing, which costs time but hides nothing.
bool window_covered(SDL_Window* window);

}  // namespace pallion::platform
