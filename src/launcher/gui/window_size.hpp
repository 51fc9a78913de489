#pragma once

#include <optional>

// The window's fixed size. It is chosen once, before the window opens, from
// the primary display's size: displays that cannot hold the normal window
// with room for a taskbar get the smaller one.
//
// Pure function: callable from any thread.
namespace pallion::launcher::gui {

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

inline constexpr WindowSize SIZE = {1280, 720};
inline constexpr WindowSize SMALL_SIZE = {960, 540};

// The window size for a display of the given size, or for an unknown one.
// A size that reads as zero or less counts as unknown.
WindowSize window_size(std::optional<WindowSize> display);

}  // namespace pallion::launcher::gui
