#include "launcher/classic/classic_window.hpp"

#include <tcl.h>

#include <fstream>
#include <iterator>

#include "launcher/classic/icon_file.hpp"
#include "launcher/classic/progress_text.hpp"
#include "platform/thread_name.hpp"
#include "support/base64.hpp"

namespace pallion::launcher::classic {
namespace {

// The fixed widgets. Only constants live in this script: the message and
// detail lines show variables that C++ sets, so no outside text is ever read
// as Tcl.
constexpr const char* LAYOUT = R"tcl(
wm title . "Orvandel Korvane"
wm geometry . 580x305
wm resizable . 0 0
. configure -background #080b28
set ::pallion_message "Preparando o jogo…"
set ::pallion_detail ""
label .title -text ORVANDEL -font {{Segoe UI} 24 bold} -foreground #ffdc59 -background #080b28
label .subtitle -text KORVANE -font {{Segoe UI} 16 bold} -foreground #4bdded -background #080b28
label .message -textvariable ::pallion_message -wraplength 520 -font {{Segoe UI} 11} \
    -foreground #e3e9ff -background #080b28
ttk::progressbar .bar -length 510 -mode indeterminate
label .detail -textvariable ::pallion_detail -wraplength 530 -font {{Segoe UI} 9} \
    -foreground #929bbb -background #080b28
frame .buttons -background #080b28
button .buttons.retry -text "Tentar novamente" -width 19 -command pallion_retry
button .buttons.verify -text "Verificar arquivos" -width 19 -command pallion_verify
button .buttons.cancel -text "Cancelar" -width 12 -command pallion_close
pack .title -pady {23 0}
pack .subtitle -pady 0
pack .message -pady {18 10}
pack .bar
pack .detail -pady 8
pack .buttons -pady 5
pack .buttons.cancel -side left -padx 5
wm protocol . WM_DELETE_WINDOW pallion_close
)tcl";

constexpr const char* CANCELLING = "Cancelando com segurança…";

// A file that cannot be opened gives an empty string, which largest_png_in_ico() rejects as too
// short.
std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

ClassicWindow::ClassicWindow(ClassicSetup setup) : setup_(std::move(setup)) {
  build();
}

ClassicWindow::~ClassicWindow() {
  // The timer holds a raw pointer to this object, so it has to go first. worker_ is declared last
  // and therefore joins before tcl_ and setup_, which its run still uses, are destroyed.
  cancel_pending_poll();
  // Only a failure leaves a run going here; it stops at its next test.
  if (busy_) setup_.worker.cancel->set();
}

void ClassicWindow::build() {
  tcl_.command("pallion_retry", [this] { start(false); });
  tcl_.command("pallion_verify", [this] { start(true); });
  tcl_.command("pallion_close", [this] { close(); });
  tcl_.run(LAYOUT);
  // Has to follow LAYOUT, which resets this variable to an empty text.
  tcl_.set("::pallion_detail", setup_.worker.folder.string());
  load_icon();
}

// The icon is a nicety: a missing, unreadable or foreign file leaves Tk's
// own.
void ClassicWindow::load_icon() {
  std::filesystem::path path = setup_.icon ? *setup_.icon : icon_path();
  std::error_code ignored;
  if (!std::filesystem::is_regular_file(path, ignored)) return;
  std::optional<std::string> png = largest_png_in_ico(read_bytes(path));
  if (!png) return;
  try {
    // The PNG travels as base64 because call() passes its words as text, and Tk's photo images
    // accept base64 in -data.
    tcl_.call({"image", "create", "photo", "pallion_icon", "-format", "png", "-data",
               base64_encode(*png)});
    tcl_.call({"wm", "iconphoto", ".", "-default", "pallion_icon"});
  } catch (const TclError&) {
  }
}

void ClassicWindow::open() {
  // A first run that finishes before poll() loses nothing, since its events wait in the queue.
  start(setup_.repair);
  poll();
}

void ClassicWindow::run() {
  // A failure kept from a button action does not end the loop by itself; it surfaces here once the
  // window is gone.
  tcl_.loop();
  if (std::exception_ptr failure = tcl_.take_failure()) std::rethrow_exception(failure);
}

void ClassicWindow::start(bool repair) {
  // A hidden Tk button keeps the keyboard focus and answers the space bar:
  // a run that goes is never waited for here, nor followed by a second one.
  if (busy_ && worker_.joinable()) return;
  busy_ = true;
  closing_ = false;
  setup_.worker.cancel->clear();
  show_failure_buttons(false);
  bar_indeterminate();
  // The previous run has posted its final event; its thread is ending.
  if (worker_.joinable()) worker_.join();
  worker_ = std::jthread([this, repair] {
    platform::name_this_thread("client-updater");
    work(setup_.worker, repair);
  });
}

void ClassicWindow::close() {
  if (!busy_) {
    destroy();
    return;
  }
  // The window stays open here. Closing it at once would leave the destructor waiting for the
  // worker with nothing on screen; instead apply() destroys it on the run's final event.
  closing_ = true;
  setup_.worker.cancel->set();
  tcl_.set("::pallion_message", CANCELLING);
}

void ClassicWindow::poll() {
  while (auto event = setup_.worker.events->try_pop()) {
    // Once an event has destroyed the window, no further pass may be booked and the remaining
    // events stay unread.
    if (!apply(*event)) return;
  }
  schedule_poll();
}

bool ClassicWindow::apply(const WorkerEvent& event) {
  if (const auto* progress = std::get_if<ProgressEvent>(&event)) {
    // Late progress would overwrite the cancelling message.
    if (closing_) return true;
    tcl_.set("::pallion_message", progress->message);
    // A total of 0 means the step has no measure; it also must not reach progress_detail(), which
    // divides by it.
    if (progress->total == 0) {
      bar_indeterminate();
      return true;
    }
    // The running animation would keep moving the value that is set next. With done 50 and total
    // 200 the bar stands at a quarter and the detail line begins with "25%".
    tcl_.call({".bar", "stop"});
    tcl_.call({".bar", "configure", "-mode", "determinate", "-maximum",
               std::to_string(progress->total), "-value", std::to_string(progress->done)});
    tcl_.set("::pallion_detail",
             progress_detail(progress->done, progress->total, setup_.worker.folder));
    return true;
  }
  // The window is only hidden and the run stays busy, because an error may still follow and has to
  // bring the window back.
  if (std::holds_alternative<LaunchingEvent>(event)) {
    tcl_.call({"wm", "withdraw", "."});
    return true;
  }
  if (const auto* relaunch = std::get_if<RelaunchEvent>(&event)) {
    busy_ = false;
    // The new launcher is started before this window goes; without a hand_over the window just
    // closes.
    if (setup_.hand_over) setup_.hand_over(relaunch->stage, setup_.relaunch_args);
    destroy();
    return false;
  }
  if (std::holds_alternative<DoneEvent>(event) || std::holds_alternative<CancelledEvent>(event)) {
    busy_ = false;
    destroy();
    return false;
  }
  if (const auto* error = std::get_if<ErrorEvent>(&event)) {
    busy_ = false;
    tcl_.call({".bar", "stop"});
    // A run that fails after the user asked to close ends like a cancelled one, without showing
    // the error.
    if (closing_) {
      destroy();
      return false;
    }
    // Undoes the withdrawal of a LaunchingEvent; a window that was never hidden is unaffected.
    tcl_.call({"wm", "deiconify", "."});
    tcl_.set("::pallion_message", error->message);
    tcl_.set("::pallion_detail", setup_.worker.folder.string());
    show_failure_buttons(true);
  }
  return true;
}

void ClassicWindow::show_failure_buttons(bool shown) {
  if (!shown) {
    tcl_.call({"pack", "forget", ".buttons.retry", ".buttons.verify"});
    return;
  }
  // Packing before the cancel button keeps the order retry, verify, cancel each time the buttons
  // return.
  tcl_.call({"pack", ".buttons.retry", ".buttons.verify", "-side", "left", "-padx", "5", "-before",
             ".buttons.cancel"});
}

void ClassicWindow::bar_indeterminate() {
  tcl_.call({".bar", "configure", "-mode", "indeterminate"});
  // Tk moves the bar one step every 12 milliseconds until it is told to stop.
  tcl_.call({".bar", "start", "12"});
}

void ClassicWindow::destroy() {
  // The flag makes a second call harmless, such as the one on_timer() makes when a pass fails
  // after the window was already destroyed.
  if (destroyed_) return;
  destroyed_ = true;
  cancel_pending_poll();
  tcl_.call({"destroy", "."});
}

// Tcl's timers belong to the thread, not to a window: at most one pass is
// ever pending, and none outlives the window.
void ClassicWindow::schedule_poll() {
  cancel_pending_poll();
  timer_ = Tcl_CreateTimerHandler(100, &ClassicWindow::on_timer, this);
}

void ClassicWindow::cancel_pending_poll() {
  if (timer_) Tcl_DeleteTimerHandler(static_cast<Tcl_TimerToken>(timer_));
  timer_ = nullptr;
}

void ClassicWindow::on_timer(void* data) {
  auto* self = static_cast<ClassicWindow*>(data);
  // A Tcl timer fires once, so its token is spent by now and must not be deleted later.
  self->timer_ = nullptr;
  // Tcl's event loop is C code, so no exception may leave this callback.
  try {
    self->poll();
  } catch (...) {
    // A pass that fails would leave the window without its updates; the
    // failure ends the loop and reaches run().
    self->tcl_.keep_failure(std::current_exception());
    try {
      self->destroy();
    } catch (...) {
    }
  }
}

int run_classic_window(ClassicSetup setup) {
  ClassicWindow window(std::move(setup));
  // If a later step throws, the window's destructor still cancels and joins the run.
  window.open();
  window.run();
  return 0;
}

}  // namespace pallion::launcher::classic
