#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/layout.hpp"

// The rules that decide which names a signed document, the journal or the
// installed state may give for a file of the installation. A name is relative
// to the install folder with "/" between its segments; whatever passes here
// is safe to join under a base folder on every platform the game runs on.
//
// Pure functions over their arguments; any thread may call them.
namespace pallion {

// The message of name rule 1, for callers that meet a name that is not text
// at all (a number or an object where a document should hold a name).
inline constexpr std::string_view INVALID_NAME_MESSAGE = "Nome de arquivo inválido na atualização.";

// Gives the name unchanged when it passes every name rule of the layout, or
// throws UpdateError with the message of the first rule that fails.
std::string relative(std::string_view name, const Layout& layout = DESKTOP);

// The "/"-separated segments of a name that `relative` accepted.
std::vector<std::string_view> name_segments(std::string_view name);

}  // namespace pallion
