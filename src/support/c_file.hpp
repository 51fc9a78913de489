#pragma once

#include <cstdio>
#include <filesystem>

// std::fopen for a path. The path reaches the system in its own characters:
// on Windows std::fopen would read a narrow name in the ANSI code page, so a
// folder with a name outside it (most non-Latin ones) could not be opened.
namespace pallion {

// Null with errno set when the file cannot be opened, as std::fopen.
std::FILE* open_c_file(const std::filesystem::path& path, const char* mode);

}  // namespace pallion
