#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/build_settings.hpp"

// Every text of the launcher window in its three languages, and the lookup
// that fills in placeholders such as {mb}.
//
// Constant tables and pure functions: callable from any thread.
namespace pallion::launcher::gui {

// The version shown under the status bar: the build's one launcher version
// text, so the window and the package never disagree about it.
using build::LAUNCHER_VERSION;

inline constexpr std::string_view DEFAULT_LANGUAGE = "pt-BR";
inline constexpr std::array<std::string_view, 3> LANGUAGES = {"pt-BR", "en", "es"};

// Whether code is one of LANGUAGES.
bool known_language(std::string_view code);

// Language code -> key -> text (UTF-8).
using StringTable = std::map<std::string_view, std::map<std::string_view, std::string_view>>;
extern const StringTable STRINGS;

// Named values for placeholders, in the order given.
using Fields = std::vector<std::pair<std::string, std::string>>;

// The text of key in language: the "en" table for a language without one,
// the key itself for a key without a text. With fields, each {name} whose
// name is among them is replaced (values are not scanned again); without
// fields the text comes back unchanged, braces included.
std::string t(std::string_view language, std::string_view key, const Fields& fields = {});

}  // namespace pallion::launcher::gui
