// The controller's side of the news panel: which news to show, in which
// language, drawn by the panel's view.
#include <vector>

#include "launcher/gui/launcher.hpp"
#include "launcher/gui/local_text.hpp"
#include "launcher/gui/news_panel_view.hpp"
#include "launcher/gui/news_sources.hpp"

namespace pallion::launcher::gui {
namespace {

const Json& member(const Json& item, const char* key) {
  static const Json absent;
  const auto found = item.find(key);
  return found == item.end() ? absent : *found;
}

}  // namespace

Json Launcher::news() const {
  const auto from_server = server_news.load();
  return news_to_show(from_server.get(), head, manifest);
}

std::string Launcher::local(const Json& value) const {
  return local_text(value, language);
}

void Launcher::draw_news(SDL_Surface* canvas, int /*w*/, int /*h*/) {
  std::vector<NewsText> items;
  for (const Json& item : news()) {
    if (items.size() == NEWS_SHOWN) break;
    items.push_back({local(member(item, "tag")), local(member(item, "date")),
                     local(member(item, "title")), local(member(item, "body"))});
  }
  draw_news_panel(*ui, canvas, t("news"), items);
}

}  // namespace pallion::launcher::gui
