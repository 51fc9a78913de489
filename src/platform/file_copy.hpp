#pragma once

#include <filesystem>

namespace pallion::platform {

// Copies the content of the regular file `from` to `to`, replacing a file
// that is there (its old content is gone at once: this is no atomic
// replacement). No times or attributes come along. Throws
// std::filesystem::filesystem_error on failure. libstdc++'s own copy_file
// refuses to overwrite on Windows, where it takes every two files for the
// same one.
void copy_file_replacing(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace pallion::platform
