/*
 * Drains the shared event queue and applies each event to the controller's fields, which drawing
 * and input read afterwards. Progress moves a run from "checking" to "updating"; its ready,
 * cancelled or error event settles the state and, if close() is waiting on the run, ends the frame
 * loop. The game's start hides the window, and its exit shows it again and begins a new run.
 */
#include "launcher/gui/launcher.hpp"

#include <type_traits>

// The worker's and the game's events become state changes here, on the
// window thread, in the order they were put.
namespace pallion::launcher::gui {

void Launcher::poll() {
  // Tested again for each event: once one has ended the loop, the rest stay in the queue.
  while (running) {
    std::optional<LauncherEvent> event = events->try_pop();
    if (!event) return;
    handle_event(*event);
  }
}

void Launcher::handle_event(const LauncherEvent& event) {
  std::visit(
      [this](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ProgressEvent>) {
          // A late report must not pull a settled state back to "updating".
          if (state != "checking" && state != "updating") return;
          progress = {.label = e.message, .done = e.done, .total = e.total, .row = e.row};
          std::shared_ptr<Updater> run = updater.load();
          // A report of 3 out of 10 with no phase set and total_bytes still 0 leaves the state at
          // "checking".
          if (e.total != 0 && run && (run->phase.load() || run->total_bytes.load() != 0))
            state = "updating";
        } else if constexpr (std::is_same_v<E, ReadyEvent>) {
          on_ready(e);
        } else if constexpr (std::is_same_v<E, CancelledEvent>) {
          state = playable() ? "ready" : "error";
          message.clear();
          run_ended();
        } else if constexpr (std::is_same_v<E, ErrorEvent>) {
          state = "error";
          message = e.message;
          run_ended();
        } else if constexpr (std::is_same_v<E, RelaunchEvent>) {
          hand_over(e.stage, argv);
          running = false;
        } else if constexpr (std::is_same_v<E, LaunchedEvent>) {
          SDL_HideWindow(window);
        } else if constexpr (std::is_same_v<E, ExitedEvent>) {
          on_exited(e);
        }
      },
      event);
}

void Launcher::on_ready(const ReadyEvent& event) {
  // Read before state is overwritten below, since the flash depends on it.
  bool was_updating = state == "updating";
  result = event.result;
  // A run without a verified head keeps the earlier one, which news() still uses.
  if (event.head) head = event.head;
  state = "ready";
  if (closing) {
    running = false;
  } else if (was_updating) {
    // Only a run that changed something calls the player back.
    flash();
  }
}

void Launcher::run_ended() {
  if (closing) running = false;
}

void Launcher::on_exited(const ExitedEvent& event) {
  SDL_ShowWindow(window);
  SDL_RestoreWindow(window);
  SDL_RaiseWindow(window);
  state = "ready";
  // An absent code also compares unequal to 0, so it counts as a crash unless the event brings its
  // own message.
  std::string next = event.code == 0 ? std::string() : t("crashed");
  if (!event.message.empty()) next = event.message;
  start_update(false);
  // Kept for the end of the new run, whose "ready" shows it.
  message = next;
}

void Launcher::flash() {
  SDL_FlashWindow(window, SDL_FLASH_UNTIL_FOCUSED);
}

}  // namespace pallion::launcher::gui
