#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

#include "support/event_queue.hpp"
#include "support/json_text.hpp"

// What a worker run tells the face that drains its queue. "done",
// "cancelled" and "error" close a run; "relaunch" ends one that staged a new
// launcher.
namespace pallion::launcher {

struct ProgressEvent {
  std::string message;
  std::int64_t done = 0;
  std::int64_t total = 0;
};
struct RelaunchEvent {
  std::filesystem::path stage;
};
struct LaunchingEvent {};
struct DoneEvent {
  Json result;
};
struct CancelledEvent {
  std::string text;
};
struct ErrorEvent {
  std::string message;
};

using WorkerEvent = std::variant<ProgressEvent, RelaunchEvent, LaunchingEvent, DoneEvent,
                                 CancelledEvent, ErrorEvent>;
using WorkerQueue = EventQueue<WorkerEvent>;

}  // namespace pallion::launcher
