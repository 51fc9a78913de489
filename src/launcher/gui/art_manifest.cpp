/*
 * Finds the art folder, reads its manifest and turns the entries into file paths or lists.
 * read_art_manifest answers a failure with an empty object, from which the path functions give the
 * default names and the list functions empty lists. A font, logo or icon name from the manifest
 * goes through art_member, which refuses one that would lead out of the folder.
 */
#include "launcher/gui/art_manifest.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/program_location.hpp"

namespace pallion::launcher::gui {
namespace fs = std::filesystem;
namespace {

bool is_folder(const fs::path& path) {
  std::error_code ignored;
  // With an error code instead of an exception, a path that cannot be examined counts as no
  // folder.
  return fs::is_directory(path, ignored);
}

std::optional<fs::path> named_file(const fs::path& art, const Json& manifest, const char* key,
                                   std::string_view fallback) {
  if (manifest.is_object()) {
    const auto found = manifest.find(key);
    // A text value that art_member refuses does not fall back: "../x.ttf" gives nothing, while the
    // number 7 gives the default name.
    if (found != manifest.end() && found->is_string()) return art_member(art, *found);
  }
  return art / fs::path(std::string(fallback));
}

Json list_of(const Json& manifest, const char* key) {
  if (manifest.is_object()) {
    const auto found = manifest.find(key);
    if (found != manifest.end() && found->is_array()) return *found;
  }
  return Json::array();
}

}  // namespace

fs::path art_folder(const fs::path& executable_folder, const fs::path& code_art) {
  const fs::path packaged = executable_folder / "_launcher" / "art";
  return is_folder(packaged) ? packaged : code_art;
}

fs::path art_folder() {
  // A development run has no runtime folder; its art lies at the top of the
  // source tree, two levels above the entry source file.
  const fs::path code_art = fs::path(PALLION_ENTRY_SOURCE).parent_path().parent_path() / "art";
  return art_folder(platform::executable_path().parent_path(), code_art);
}

Json read_art_manifest(const fs::path& art) {
  try {
    std::ifstream in(art / "manifest.json", std::ios::binary);
    if (!in) return Json::object();
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return Json::object();
    Json manifest = parse_json_text(bytes);
    return manifest.is_object() ? manifest : Json::object();
  } catch (const std::exception&) {
    return Json::object();
  }
}

std::optional<fs::path> art_member(const fs::path& art, const Json& name) {
  if (!name.is_string()) return std::nullopt;
  const fs::path relative(name.get<std::string>());
  // Joining a path that has a root can replace the folder on the left, so such names are refused;
  // the root name test also covers a drive-relative Windows name such as C:x.ttf.
  if (relative.empty() || relative.has_root_name() || relative.has_root_directory()) {
    return std::nullopt;
  }
  for (const fs::path& step : relative) {
    // Compares whole steps, so a..b.png passes, while scenes/../logo.png is refused although it
    // would stay inside.
    if (step == "..") return std::nullopt;
  }
  return art / relative;
}

std::optional<fs::path> font_path(const fs::path& art, const Json& manifest) {
  return named_file(art, manifest, "font", DEFAULT_FONT);
}

std::optional<fs::path> logo_path(const fs::path& art, const Json& manifest) {
  return named_file(art, manifest, "logo", DEFAULT_LOGO);
}

std::optional<fs::path> icon_path(const fs::path& art, const Json& manifest) {
  return named_file(art, manifest, "icon", DEFAULT_ICON);
}

Json art_scenes(const Json& manifest) {
  return list_of(manifest, "scenes");
}

Json art_news(const Json& manifest) {
  return list_of(manifest, "news");
}

}  // namespace pallion::launcher::gui
