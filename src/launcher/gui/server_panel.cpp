// The controller's side of the server panel: the status and news requests on
// their own threads, and the panel drawn from the controller's fields.
#include "engine/build_settings.hpp"
#include "launcher/gui/game_server.hpp"
#include "launcher/gui/launcher.hpp"
#include "launcher/gui/local_text.hpp"
#include "launcher/gui/postcards.hpp"
#include "launcher/gui/server_panel_view.hpp"
#include "launcher/gui/server_requests.hpp"
#include "platform/thread_name.hpp"

namespace pallion::launcher::gui {

// Each request thread holds its own copy of the one field it replaces, so it
// may end after the window has gone. The window never waits for them; the
// program does, before it ends.
void Launcher::check_server() {
  const auto address = server_address(folder);
  if (!address) {
    server.store("unknown");
    return;
  }
  start_server_request([cell = server, address = *address]() mutable {
    platform::name_this_thread("server-status");
    cell.store(request_health(address));
  });
}

void Launcher::fetch_news() {
  const std::string address = server_address(folder).value_or(std::string(build::GAME_SERVER));
  start_server_request([cell = server_news, address]() mutable {
    platform::name_this_thread("launcher-news");
    if (auto items = request_news(address)) cell.store(std::move(*items));
  });
}

void Launcher::draw_server(SDL_Surface* canvas, int /*w*/, int /*h*/) {
  const auto status = server.load();
  const std::string value = status ? *status : std::string("unknown");
  std::string installed_version = version_text(installed());
  std::string latest = head ? version_text(*head) : std::string();
  if (latest.empty()) latest = version_text(result);
  const Json names = postcards ? postcards->current() : Json::object();
  draw_server_panel(*ui, canvas,
                    {.heading = t("server"),
                     .status = value,
                     .status_label = t(value),
                     .installed_label = t("installed"),
                     .installed = installed_version.empty() ? t("none") : installed_version,
                     .latest_label = t("latest"),
                     .latest = latest.empty() ? t("none") : latest,
                     .has_place = !names.empty(),
                     .place = local(names)});
}

}  // namespace pallion::launcher::gui
