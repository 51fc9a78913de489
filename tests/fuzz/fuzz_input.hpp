#pragma once

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

// Shared bits of the fuzz targets. A target may throw any std::exception
// for input it refuses: refusing is the right answer to most inputs. What
// the fuzzers look for is everything else — a crash, a sanitizer report, a
// hang, a non-standard exception escaping.
namespace pallion::fuzz {

inline std::string_view bytes_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A scratch folder of this fuzzing process, made once.
inline const std::filesystem::path& scratch() {
  static const std::filesystem::path folder = [] {
    auto path =
        std::filesystem::temp_directory_path() / ("pallion-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// Writes the input to a file of the scratch folder, for readers that take a
// path.
inline std::filesystem::path input_file(std::string_view bytes, const std::string& name) {
  auto path = scratch() / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), bytes.size());
  return path;
}

}  // namespace pallion::fuzz
