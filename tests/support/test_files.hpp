#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

// Small file and byte helpers that many tests need.
namespace pallion::testbench {

// A file's whole content; empty when it cannot be read.
std::string read_file_text(const std::filesystem::path& path);

// Writes bytes into a file (created or replaced), making its folder first.
void write_file_bytes(const std::filesystem::path& path, const std::string& bytes);

// Repeatable pseudo-random bytes: content that does not compress.
std::string random_bytes(std::size_t size, unsigned seed);

// One zlib raw deflate of `data` with the parameters the publisher and the
// launcher share (level 6, window bits -15, memory level 8, default strategy).
std::string raw_deflate_bytes(std::string_view data);

}  // namespace pallion::testbench
