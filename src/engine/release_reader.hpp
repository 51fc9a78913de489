#pragma once

#include <string_view>

#include "engine/release_manifest.hpp"

// Reads a verified manifest's text into the records of its Release, and
// checks it against its head on the way, without ever holding the tree of
// its rows: each row is a small tree for as long as its checks take, then a
// record. For 20,000 rows the whole tree cost several times the records'
// memory, and its building and freeing most of an unchanged update's time.
//
// A pure function over its arguments; any thread may call it.
namespace pallion {

// The Release of manifest text (JSON in any encoding that JSON allows) that
// passes every check of `check_manifest` against `head`; otherwise the
// failure that `check_manifest` would raise for the same text, in the same
// order: a text that is not JSON throws JsonTextError first, then the checks of everything but the
// rows, then the bound on their count, then the first failing row, then the required file.
Release read_checked_release(std::string_view text, const Json& head, const Layout& layout,
                             const AddressCheck& check_address);

}  // namespace pallion
