// The controller's side of the status bar: a snapshot of its state for the
// status text, and the bar drawn from it.
#include "launcher/gui/launcher.hpp"
#include "launcher/gui/local_text.hpp"
#include "launcher/gui/status_bar_view.hpp"
#include "launcher/gui/status_text.hpp"

namespace pallion::launcher::gui {

StatusRecord Launcher::status_text() const {
  StatusInput in{.state = state,
                 .language = language,
                 .progress = progress,
                 .speed = speed,
                 .message = message,
                 .playable = playable()};
  if (const auto run = updater.load()) {
    in.downloaded = run->downloaded.load();
    in.total_bytes = run->total_bytes.load();
    if (const auto phase = run->phase.load()) in.phase = *phase;
  }
  // installed.json is read only where the bar shows a version.
  if (state != "checking" && state != "updating" && state != "running" && state != "error") {
    in.version = version_text(result);
    if (in.version.empty()) in.version = version_text(installed());
  }
  return status_record(in);
}

void Launcher::draw_bar(SDL_Surface* canvas, int /*w*/, int /*h*/) {
  draw_status_bar(*ui, canvas, status_text(),
                  {.state = state, .language = language, .playable = playable(), .time = clock()});
}

}  // namespace pallion::launcher::gui
