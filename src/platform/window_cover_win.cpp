#include <windows.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <dwmapi.h>

#include "platform/window_cover.hpp"

// Windows: the windows above the launcher's in the z-order, as the shell
// shows them, taken away from its rectangle. Cloaked windows (on another
// virtual desktop, or suspended apps) and layered ones (which may let the
// launcher show through) cover nothing; a cloaked launcher is covered.
namespace pallion::platform {
namespace {

class OwnedRegion {
 public:
  explicit OwnedRegion(const RECT& rect) : region_(CreateRectRgnIndirect(&rect)) {}
  ~OwnedRegion() {
    if (region_) DeleteObject(region_);
  }
  OwnedRegion(const OwnedRegion&) = delete;
  OwnedRegion& operator=(const OwnedRegion&) = delete;
  HRGN get() const { return region_; }

 private:
  HRGN region_;
};

bool cloaked(HWND window) {
  DWORD value = 0;
  return SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &value, sizeof value)) &&
         value != 0;
}

bool covers(HWND window) {
  if (!IsWindowVisible(window) || IsIconic(window) || cloaked(window)) return false;
  const LONG_PTR style = GetWindowLongPtrW(window, GWL_EXSTYLE);
  return (style & (WS_EX_LAYERED | WS_EX_TRANSPARENT)) == 0;
}

}  // namespace

bool window_covered(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) ||
      info.subsystem != SDL_SYSWM_WINDOWS)
    return false;
  HWND own = info.info.win.window;
  if (cloaked(own)) return true;
  RECT mine;
  if (!GetWindowRect(own, &mine)) return false;
  OwnedRegion visible(mine);
  if (!visible.get()) return false;
  for (HWND above = GetWindow(own, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
    RECT rect;
    if (!covers(above) || !GetWindowRect(above, &rect)) continue;
    OwnedRegion cover(rect);
    if (cover.get() &&
        CombineRgn(visible.get(), visible.get(), cover.get(), RGN_DIFF) == NULLREGION)
      return true;
  }
  return false;
}

}  // namespace pallion::platform
