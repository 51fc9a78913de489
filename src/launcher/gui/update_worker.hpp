#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>

#include "launcher/gui/launcher.hpp"

// One run of the window's update worker: a fresh Updater, the install lock
// around the launcher check and the game update, then last-result.json (or
// last-error.json) and the run's closing event. Every outcome is an event;
// nothing escapes the call.
//
// Runs on the "client-updater" thread. The window thread reads `updater`
// while the run goes on, so the Updater is published there as soon as it
// exists.
namespace pallion::launcher::gui {

struct UpdateWorkerSetup {
  std::filesystem::path folder;
  bool repair = false;
  std::optional<std::filesystem::path> launcher_root;
  UpdaterFactory make_updater;
  LauncherChecker launcher_check;
  UpdateRunner update;
  std::shared_ptr<LauncherQueue> events;
  CancelFlagPtr cancel;
  std::atomic<std::shared_ptr<Updater>>* updater = nullptr;
};

void run_update_worker(const UpdateWorkerSetup& setup);

// {"type", "message"} of a failure no check names, in the people's JSON form,
// into the install folder's work folder (made when missing). A failure to
// write is dropped.
void record_window_failure(const std::filesystem::path& folder, const std::exception_ptr& failure);

}  // namespace pallion::launcher::gui
