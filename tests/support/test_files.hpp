#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Small file and byte helpers that many tests need.
namespace pallion::testbench {

// A file's whole content; empty when it cannot be read.
std::string read_file_text(const std::filesystem::path& path);

// One zlib raw deflate of `data` with the parameters the publisher and the
// launcher share (level 6, window bits -15, memory level 8, default strategy).
std::string raw_deflate_bytes(std::string_view data);

}  // namespace pallion::testbench
