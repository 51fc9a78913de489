#include "launcher/gui/window_wake.hpp"

namespace pallion::launcher::gui {

namespace {

// One type for the whole process: the library hands out a limited number.
Uint32 wake_type() {
  static const Uint32 type = SDL_RegisterEvents(1);
  return type;
}

}  // namespace

WindowWake::WindowWake() : type_(wake_type()) {}

void WindowWake::ring() {
  if (pending_.exchange(true)) return;
  std::lock_guard guard(mutex_);
  if (silenced_ || type_ == Uint32(-1)) return;
  SDL_Event event{};
  event.type = type_;
  // A full queue wakes the window all the same.
  SDL_PushEvent(&event);
}

void WindowWake::silence() {
  std::lock_guard guard(mutex_);
  silenced_ = true;
}

}  // namespace pallion::launcher::gui
