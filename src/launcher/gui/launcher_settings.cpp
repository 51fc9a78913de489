/*
 * Locates, reads and writes the player's settings, and picks the window's language from them. A
 * file that cannot be read or parsed counts as an empty object, so callers have no error to
 * handle. Saving works on a copy of the loaded object, sets the language in it and turns it into
 * text with the spacing made here.
 */
#include "launcher/gui/launcher_settings.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include "launcher/gui/strings.hpp"
#include "platform/environment_path.hpp"
#include "support/durable_file.hpp"

namespace pallion::launcher::gui {
namespace fs = std::filesystem;
namespace {

// Recurses through objects and arrays because the library's compact dump puts no spaces after
// commas and colons; keys and plain values still go through dump for quoting and escapes. An
// object with "language" as "en" and "sizes" as 1 and 2 becomes {"language": "en", "sizes": [1,
// 2]}.
void append_settings_text(std::string& out, const Json& value) {
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, item] : value.items()) {
      if (!first) out += ", ";
      first = false;
      out += Json(key).dump(-1, ' ', true);
      out += ": ";
      append_settings_text(out, item);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i) out += ", ";
      append_settings_text(out, value[i]);
    }
    out += ']';
  } else {
    out += value.dump(-1, ' ', true);
  }
}

}  // namespace

fs::path settings_base() {
  const fs::path local = platform::environment_path("LOCALAPPDATA");
  if (!local.empty()) return local;
  return platform::environment_path("HOME") / ".local" / "share";
}

fs::path settings_path(const fs::path& base) {
  return base / "OrvandelKorvane" / "launcher.json";
}

fs::path settings_path() {
  return settings_path(settings_base());
}

Json load_settings(const fs::path& path) {
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) return Json::object();
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return Json::object();
    Json settings = parse_json_text(bytes);
    return settings.is_object() ? settings : Json::object();
  } catch (const std::exception&) {
    return Json::object();
  }
}

std::string settings_language(const Json& settings) {
  if (settings.is_object()) {
    const auto found = settings.find("language");
    if (found != settings.end() && found->is_string()) {
      const auto& code = found->get_ref<const std::string&>();
      // An unknown code falls through to the default, which the launcher's next save then writes
      // in its place.
      if (known_language(code)) return code;
    }
  }
  return std::string(DEFAULT_LANGUAGE);
}

std::string settings_text(const Json& settings) {
  std::string out;
  append_settings_text(out, settings);
  return out;
}

void save_settings(const fs::path& path, const Json& settings, std::string_view language) {
  try {
    // Setting a key on an array or a string would throw and lose the save, so anything but an
    // object is replaced by an empty one.
    Json written = settings.is_object() ? settings : Json::object();
    written["language"] = std::string(language);
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    write_file(path, settings_text(written));
  } catch (const std::exception&) {
    // The setting is only a convenience; the next save tries again.
  }
}

}  // namespace pallion::launcher::gui
