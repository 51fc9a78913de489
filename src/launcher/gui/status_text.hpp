#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/updater.hpp"
#include "launcher/gui/launcher.hpp"

// The status bar's words and numbers for the controller's state: a title, a
// detail line, a progress fraction and the title's colour.
//
// Pure function of a snapshot: any thread.
namespace pallion::launcher::gui {

// What the status text depends on, taken from the controller and the current
// run's Updater once per frame.
struct StatusInput {
  std::string state;
  std::string language;
  Progress progress;
  std::int64_t downloaded = 0;      // the Updater's byte count
  std::int64_t total_bytes = 0;     // the Updater's total; 0 when unknown
  std::optional<RowCount> phase{};  // (index, count) of the run's phase
  double speed = 0;                 // bytes per second, smoothed
  std::string message;
  std::string version;  // the last result's version, else the installed one
  bool playable = false;
};

StatusRecord status_record(const StatusInput& in);

}  // namespace pallion::launcher::gui
