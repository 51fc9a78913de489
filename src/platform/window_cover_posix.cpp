#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <memory>

#include "platform/window_cover.hpp"

// X11: the stacking order of the root's children, bottom to top, and the
// rectangles of the viewable ones above the launcher's top-level window
// taken away from its own. Without a compositing manager a covered window
// is never painted, so this is also what the player sees.
namespace pallion::platform {
namespace {

struct RegionFree {
  void operator()(Region region) const { XDestroyRegion(region); }
};
using OwnedRegion = std::unique_ptr<std::remove_pointer_t<Region>, RegionFree>;

struct ChildrenFree {
  void operator()(Window* children) const { XFree(children); }
};

// Other programs' windows come and go while they are asked about: one
// destroyed between the listing and the question is an X error, which the
// default handler answers by ending the process. While the queries run,
// such errors only make the query fail.
int ignore_error(Display*, XErrorEvent*) {
  return 0;
}

class QuietErrors {
 public:
  explicit QuietErrors(Display* display) : display_(display) {
    XSync(display_, False);
    previous_ = XSetErrorHandler(ignore_error);
  }
  ~QuietErrors() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  Display* display_;
  XErrorHandler previous_;
};

// The child of the root that holds `window`: the window itself, or the frame
// a window manager put around it.
Window top_level(Display* display, Window window) {
  for (;;) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    std::unique_ptr<Window, ChildrenFree> owned(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

OwnedRegion region_of(const XWindowAttributes& attributes) {
  OwnedRegion region(XCreateRegion());
  XRectangle rectangle{
      short(attributes.x), short(attributes.y),
      static_cast<unsigned short>(attributes.width + 2 * attributes.border_width),
      static_cast<unsigned short>(attributes.height + 2 * attributes.border_width)};
  XUnionRectWithRegion(&rectangle, region.get(), region.get());
  return region;
}

bool covered(Display* display, Window window) {
  const Window own = top_level(display, window);
  XWindowAttributes mine;
  if (own == 0 || !XGetWindowAttributes(display, own, &mine)) return false;
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, mine.root, &root, &parent, &children, &count)) return false;
  std::unique_ptr<Window, ChildrenFree> owned(children);
  OwnedRegion visible = region_of(mine);
  bool above = false;
  for (unsigned i = 0; i < count; ++i) {
    if (children[i] == own) {
      above = true;
      continue;
    }
    XWindowAttributes other;
    if (!above || !XGetWindowAttributes(display, children[i], &other) ||
        other.map_state != IsViewable || other.c_class != InputOutput)
      continue;
    OwnedRegion cover = region_of(other);
    XSubtractRegion(visible.get(), cover.get(), visible.get());
    if (XEmptyRegion(visible.get())) return true;
  }
  return false;
}

}  // namespace

bool window_covered(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  QuietErrors quiet(info.info.x11.display);
  return covered(info.info.x11.display, info.info.x11.window);
}

}  // namespace pallion::platform
