#include "launcher/gui/news_sources.hpp"

#include "launcher/gui/art_manifest.hpp"

namespace pallion::launcher::gui {
namespace {

// The feed head and the manifest are not checked item by item when they
// arrive; an entry that is not an object must not take a place or stop the
// window.
Json objects_of(const Json& list) {
  Json out = Json::array();
  if (!list.is_array()) return out;
  for (const Json& entry : list) {
    if (entry.is_object()) out.push_back(entry);
  }
  return out;
}

Json head_news(const std::optional<Json>& head) {
  if (!head || !head->is_object()) return Json::array();
  const auto found = head->find("news");
  return found == head->end() ? Json::array() : objects_of(*found);
}

}  // namespace

Json news_to_show(const Json* server, const std::optional<Json>& head, const Json& manifest) {
  if (server) {
    Json items = objects_of(*server);
    if (!items.empty()) return items;
  }
  Json items = head_news(head);
  if (!items.empty()) return items;
  return objects_of(art_news(manifest));
}

}  // namespace pallion::launcher::gui
