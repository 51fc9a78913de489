#pragma once

#include <optional>
#include <string>
#include <variant>

#include "launcher/worker_events.hpp"
#include "support/event_queue.hpp"
#include "support/json_text.hpp"

// What the window's update worker and game thread tell the window thread.
// Progress, cancel, error and relaunch carry the same values as the
// headless worker's events and reuse them.
namespace pallion::launcher::gui {

// A run finished: its result record and the feed head it verified, if any.
struct ReadyEvent {
  Json result;
  std::optional<Json> head;
};

// The game process has started.
struct LaunchedEvent {};

// The game ended with code, or could not start and message says why.
struct ExitedEvent {
  std::optional<int> code;
  std::string message;
};

using LauncherEvent = std::variant<ProgressEvent, ReadyEvent, CancelledEvent, ErrorEvent,
                                   RelaunchEvent, LaunchedEvent, ExitedEvent>;
using LauncherQueue = EventQueue<LauncherEvent>;

}  // namespace pallion::launcher::gui
