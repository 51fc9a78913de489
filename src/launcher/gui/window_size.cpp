#include "launcher/gui/window_size.hpp"

namespace pallion::launcher::gui {

// Room kept around the normal window for the taskbar and window margins.
constexpr int SPARE_WIDTH = 40;
constexpr int SPARE_HEIGHT = 80;

WindowSize window_size(std::optional<WindowSize> display) {
  if (!display || display->width <= 0 || display->height <= 0) return SIZE;
  const bool small =
      display->width < SIZE.width + SPARE_WIDTH || display->height < SIZE.height + SPARE_HEIGHT;
  return small ? SMALL_SIZE : SIZE;
}

}  // namespace pallion::launcher::gui
