#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/updater.hpp"
#include "launcher/worker_events.hpp"
#include "support/cancel_flag.hpp"

// One worker run: a fresh Updater for the install folder, the install lock
// around the whole run, and the outcome as events and as last-result.json or
// last-error.json in the work folder. Every outcome is an event; nothing
// escapes the call.
//
// Runs on the thread that calls it (the main thread when headless, the
// "client-updater" thread under a window). Its progress events come from
// that thread and from the engine's download threads.
namespace pallion::launcher {

struct WorkerSetup {
  std::filesystem::path folder;  // the install folder, absolute
  bool check_only = false;
  bool no_launch = false;
  bool skip_launcher_update = false;
  std::vector<std::string> game_args;
  WorkerQueue* events = nullptr;
  CancelFlagPtr cancel;
  // The engine's settings besides progress and cancel. The faces leave the
  // built-in update origin, feed and release key; tests point it elsewhere.
  UpdaterOptions updater;
};

void work(const WorkerSetup& setup, bool repair = false);

// The feed head's size bound for the worker's own fetch of it.
inline constexpr std::int64_t FEED_LIMIT = 1048576;

}  // namespace pallion::launcher
