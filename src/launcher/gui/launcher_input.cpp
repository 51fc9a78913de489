#include "launcher/gui/launcher.hpp"

#include "platform/folder_view.hpp"

// What the player does: keys, clicks on the kit's controls, dragging the
// borderless window by its top band, and closing.
namespace pallion::launcher::gui {
namespace {

constexpr std::string_view LANGUAGE_KEY = "language:";

bool run_active_state(std::string_view state) {
  return state == "checking" || state == "updating";
}

}  // namespace

void Launcher::handle(const SDL_Event& event) {
  if (event.type == wake->type()) {
    wake->heard();
    return;
  }
  switch (event.type) {
    case SDL_QUIT:
      close();
      return;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) close();
      // Shown, restored or uncovered: whether it can be seen is asked anew.
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SHOWN ||
          event.window.event == SDL_WINDOWEVENT_RESTORED)
        cover_asked_.reset();
      return;
    case SDL_KEYDOWN:
      if (event.key.keysym.sym == SDLK_RETURN) primary();
      if (event.key.keysym.sym == SDLK_ESCAPE) close();
      return;
    case SDL_MOUSEBUTTONDOWN: {
      if (event.button.button != SDL_BUTTON_LEFT) return;
      ui::Point at{event.button.x, event.button.y};
      if (std::optional<std::string> key = ui->clicked(at)) {
        action(*key);
        return;
      }
      // The window has no frame of its own: its top band stands in for one.
      if (at.y < ui->s(64)) drag = at;
      return;
    }
    case SDL_MOUSEBUTTONUP:
      if (event.button.button == SDL_BUTTON_LEFT) drag.reset();
      return;
    case SDL_MOUSEMOTION:
      if (drag) {
        int x = 0;
        int y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_SetWindowPosition(window, x + event.motion.x - drag->x, y + event.motion.y - drag->y);
      }
      return;
    default:
      return;
  }
}

void Launcher::action(std::string_view key) {
  if (key == "close") {
    close();
  } else if (key == "minimize") {
    SDL_MinimizeWindow(window);
  } else if (key.starts_with(LANGUAGE_KEY)) {
    std::string_view code = key.substr(LANGUAGE_KEY.size());
    if (!known_language(code)) return;
    language = code;
    save_settings();
  } else if (key == "play" || key == "anyway") {
    play();
  } else if (key == "retry") {
    start_update(false);
  } else if (key == "repair") {
    if (state == "ready" || state == "error") start_update(true);
  } else if (key == "cancel") {
    if (run_active_state(state)) cancel->set();
  } else if (key == "folder") {
    open_folder();
  }
}

// Return never plays anyway: after a failure it tries again, because a key
// press should not start a game that may be half updated.
void Launcher::primary() {
  if (state == "ready") {
    play();
  } else if (state == "error") {
    start_update(false);
  }
}

void Launcher::close() {
  if (run_active_state(state) && worker_alive()) {
    // The run stops at the engine's next test and its last event ends the
    // loop; leaving earlier would abandon an apply half-way.
    closing = true;
    cancel->set();
  } else if (state != "running") {
    running = false;
  }
}

void Launcher::open_folder() {
  platform::show_folder(folder);
}

}  // namespace pallion::launcher::gui
