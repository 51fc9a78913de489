#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "support/json_text.hpp"

// The player's own settings file, launcher.json. The window keeps one key in
// it, "language"; every other key belongs to someone else (a newer or older
// launcher) and is written back untouched and in its place.
//
// Functions without state; the window thread is the only caller, so two saves
// never race.
namespace pallion::launcher::gui {

// The folder under which the settings folder lies: LOCALAPPDATA, or
// ".local/share" under the home folder when it is not set (an empty value
// counts as not set, so that no relative path is ever used).
std::filesystem::path settings_base();

// <base>/OrvandelKorvane/launcher.json. Creates nothing.
std::filesystem::path settings_path(const std::filesystem::path& base);
std::filesystem::path settings_path();

// The parsed file when it holds a JSON object; an empty object when the file
// is missing, unreadable, not JSON, or JSON of another kind.
Json load_settings(const std::filesystem::path& path);

// The window's language from the settings: their "language" when it is one
// of the three codes, else the default.
std::string settings_language(const Json& settings);

// The one-line form of the file: ", " and ": " between items, non-ASCII as
// \u escapes, no line end.
std::string settings_text(const Json& settings);

// Writes settings with "language" set to language (keeping its place, or
// last when it was absent), creating the folders first. Never fails: a
// failure is dropped and the next save tries again.
void save_settings(const std::filesystem::path& path, const Json& settings,
                   std::string_view language);

}  // namespace pallion::launcher::gui
