#pragma once

#include <SDL.h>

#include <atomic>
#include <memory>
#include <mutex>

// How another thread wakes the window thread while it sleeps in the window
// library's event wait (a minimised, hidden or covered window draws nothing
// and waits): an event of the launcher's own type in the library's queue. At
// most one is waiting at a time, however fast the worker reports progress.
//
// Any thread may ring; the window thread marks a wake heard when it takes
// the event, and silences the wake before the library shuts down, since the
// game thread may outlive the window.
namespace pallion::launcher::gui {

class WindowWake {
 public:
  // The window library's event subsystem must be running.
  WindowWake();

  void ring();
  void heard() { pending_.store(false); }
  void silence();
  Uint32 type() const { return type_; }

 private:
  Uint32 type_;
  std::atomic<bool> pending_{false};
  std::mutex mutex_;
  bool silenced_ = false;
};

}  // namespace pallion::launcher::gui
