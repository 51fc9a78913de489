#pragma once

#include <string_view>

#include "engine/installed_state.hpp"

// Reads the installed state's JSON text straight into records, from the
// parser's events: no tree of the whole file is ever built.
//
// A pure function; any thread may call it.
namespace pallion {

// The state that UTF-8 JSON text (a leading byte-order mark allowed) holds;
// the empty state for a JSON value that is not an object. Text that is not
// JSON, or nests deeper than JSON_DEPTH_LIMIT, throws JsonTextError. With
// StateFiles::Skip the text is read and checked all the same, but no entry
// becomes a record.
InstalledState parse_state_text(std::string_view text, StateFiles files = StateFiles::Read);

}  // namespace pallion
