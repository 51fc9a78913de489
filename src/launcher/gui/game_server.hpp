#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/json_text.hpp"

// The two requests the window makes to the game server: a health check
// that only looks at the status code, and one fetch of its news. Both are
// plain GETs without headers of their own that never follow redirections;
// news go over verified HTTPS only.
//
// Blocking functions without state, meant for the window's "server-status"
// and "launcher-news" threads; any thread may call them.
namespace pallion::launcher::gui {

inline constexpr std::chrono::milliseconds HEALTH_TIMEOUT{5000};
inline constexpr std::chrono::milliseconds NEWS_TIMEOUT{6000};
inline constexpr std::size_t NEWS_BYTES = 262144;
inline constexpr std::size_t NEWS_ITEMS = 5;

struct GameServerOptions {
  // The CA bundle of the certificate retry; empty: net::ca_bundle_path().
  std::filesystem::path ca_bundle{};
  // Replaces the request's own time-out (tests only).
  std::optional<std::chrono::milliseconds> timeout = std::nullopt;
};

// "server_url" of client.json in the install folder, or nothing when the
// file is missing, unreadable, not a JSON object, or has no non-empty text
// there.
std::optional<std::string> server_address(const std::filesystem::path& install_folder);

// "online" when GET of the address's path (trailing "/" removed) followed
// by "/health" answers 200; "offline" for any other answer and any failure.
std::string request_health(std::string_view address, const GameServerOptions& options = {});

// The first NEWS_ITEMS items of "/launcher-news" at the address's host whose
// "title" is an object, or nothing: for a scheme other than https, a status
// other than 200, a body whose JSON does not end within NEWS_BYTES, any
// failure, or no usable item.
std::optional<Json> request_news(std::string_view address, const GameServerOptions& options = {});

// The usable items of a news document, at most NEWS_ITEMS; an empty list
// when the document is not an object or has no "news" list.
Json usable_news(const Json& document);

}  // namespace pallion::launcher::gui
