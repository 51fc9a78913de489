#pragma once

#include <string>

// How this platform's file names sort when the order must agree with the
// file system's idea of "the same name": Windows compares names without
// regard to letter case, other systems compare them as they are.
//
// Any thread may call it.
namespace pallion::platform {

// The form of one path component (UTF-8) to compare by code point: the
// component lower-cased on Windows, unchanged elsewhere.
std::string name_order_key(const std::string& component);

// A name from an archive in the form this platform's paths take: every "\"
// turned into "/" on Windows, where it separates folders; unchanged
// elsewhere, where it is an ordinary character of a name.
std::string archive_name_separators(std::string name);

}  // namespace pallion::platform
