#pragma once

#include <string>
#include <string_view>

#include "support/json_text.hpp"

// News items and place names come as plain texts or as objects from language
// code to text; this picks the text to show.
//
// Pure function: any thread.
namespace pallion::launcher::gui {

// For an object: its text for language when not empty, else its "en" text
// when not empty, else its first value, else empty. For a plain value: the
// value as text, or empty when it is absent, empty, false or 0. Values that
// are neither text nor a number (null, true, lists, objects inside the
// object) show as empty text.
std::string local_text(const Json& value, std::string_view language);

// The "version" of a record (a run's result, installed.json, a feed head) as
// text; empty when the record is not an object or has none.
std::string version_text(const Json& record);

}  // namespace pallion::launcher::gui
