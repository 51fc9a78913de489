#pragma once

#include <optional>

#include "support/json_text.hpp"

// Where the news panel's items come from: the game server's own news when
// it gave some, else the verified feed head's, else the art manifest's
// fallback list.
//
// Pure function: any thread.
namespace pallion::launcher::gui {

// The first of the three lists that holds at least one JSON object, with
// its other entries left out; an empty list when none does. server is null
// while the game server has given no news.
Json news_to_show(const Json* server, const std::optional<Json>& head, const Json& manifest);

}  // namespace pallion::launcher::gui
