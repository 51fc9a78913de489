#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launcher/classic/tcl_interp.hpp"
#include "launcher/worker.hpp"

// The classic window: a small fixed Tk window that runs the same worker as
// the headless modes on a "client-updater" thread and shows its events: the
// product name, a message, a progress bar, a detail line and, after a
// failure, the buttons to try again or to verify the game's files.
//
// Everything here runs on the thread that made the window, which owns every
// widget. The worker thread only posts to the queue; the cancel flag is the
// one thing this thread writes for it.
namespace pallion::launcher::classic {

// Starts a staged launcher and returns at once (the self-update's
// hand-over). The window calls it on a "relaunch" event and then ends.
using HandOver =
    std::function<void(const std::filesystem::path& stage, const std::vector<std::string>& argv)>;

struct ClassicSetup {
  WorkerSetup worker;  // install folder, options, event queue, cancel flag
  bool repair = false;
  std::vector<std::string> relaunch_args;
  HandOver hand_over;
  // Where the window icon is read from; icon_path() when absent.
  std::optional<std::filesystem::path> icon;
};

class ClassicWindow {
 public:
  // Builds the window with the retry and verify buttons hidden. Fails with
  // TclError when Tk cannot start.
  explicit ClassicWindow(ClassicSetup setup);
  // Waits for a run that is still going: the process never ends under it.
  ~ClassicWindow();
  ClassicWindow(const ClassicWindow&) = delete;
  ClassicWindow& operator=(const ClassicWindow&) = delete;

  // The first run (with the command line's repair flag) and the first pass.
  void open();
  // Tk's event loop until the window is destroyed; a failure thrown inside a
  // button or timer action is rethrown here.
  void run();

  // Does nothing while a run goes.
  void start(bool repair = false);
  void close();
  // One pass over the queued events; the next follows 100 ms after it unless
  // a final event destroyed the window.
  void poll();

  bool busy() const { return busy_; }
  bool closing() const { return closing_; }
  TclInterp& tcl() { return tcl_; }

 private:
  void build();
  void load_icon();
  void show_failure_buttons(bool shown);
  void bar_indeterminate();
  void destroy();
  // Applies one event; false when it destroyed the window.
  bool apply(const WorkerEvent& event);
  void schedule_poll();
  void cancel_pending_poll();
  static void on_timer(void* self);

  ClassicSetup setup_;
  TclInterp tcl_;
  bool busy_ = true;
  bool closing_ = false;
  bool destroyed_ = false;
  void* timer_ = nullptr;
  std::jthread worker_;
};

// The whole classic face: open, loop, close. Gives 0 once the window closed;
// throws TclError when Tk cannot start (no display), before any run.
int run_classic_window(ClassicSetup setup);

}  // namespace pallion::launcher::classic
