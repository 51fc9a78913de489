#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "support/json_text.hpp"

// The window's look comes from an art folder shipped beside the launcher:
// font, logo, icon, postcard scenes and fallback news, described by the
// folder's manifest.json. Every element is optional; a missing one only
// removes that element from the window.
//
// Functions without state; they read files and may be called from any thread.
namespace pallion::launcher::gui {

inline constexpr std::string_view DEFAULT_FONT = "Crystal-Regular.ttf";
inline constexpr std::string_view DEFAULT_LOGO = "logo.png";
inline constexpr std::string_view DEFAULT_ICON = "icon.png";

// "art" in the runtime folder "_launcher" beside the executable when that is
// a directory, else code_art (the art folder beside the program's code),
// whether or not that exists.
std::filesystem::path art_folder(const std::filesystem::path& executable_folder,
                                 const std::filesystem::path& code_art);

// The same for this process.
std::filesystem::path art_folder();

// The manifest's object: an empty object when the file is missing, and also
// when it cannot be read or is not a JSON object, so the window still starts.
Json read_art_manifest(const std::filesystem::path& art);

// The file that name (a manifest value) denotes inside art. Nothing for a
// value that is not text, is empty, or would leave the art folder (an
// absolute name or a ".." step): manifest names are relative to the folder.
std::optional<std::filesystem::path> art_member(const std::filesystem::path& art, const Json& name);

// The font, logo and icon files: the manifest's value, or the default name
// when the key is absent or not text. Nothing when the value is unusable.
std::optional<std::filesystem::path> font_path(const std::filesystem::path& art,
                                               const Json& manifest);
std::optional<std::filesystem::path> logo_path(const std::filesystem::path& art,
                                               const Json& manifest);
std::optional<std::filesystem::path> icon_path(const std::filesystem::path& art,
                                               const Json& manifest);

// The "scenes" and "news" lists; an empty list when absent or not a list.
Json art_scenes(const Json& manifest);
Json art_news(const Json& manifest);

}  // namespace pallion::launcher::gui
