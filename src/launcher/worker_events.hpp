#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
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
  // The serial phase's row when the report was made, where the face tracks
  // it: the phase names its next row before that row reports anything.
  std::optional<std::int64_t> row;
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
