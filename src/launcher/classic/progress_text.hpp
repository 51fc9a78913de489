#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The classic window's detail line during a measured step.
namespace pallion::launcher::classic {

// min(100, done / total * 100) rounded to the nearest integer, an exact half
// to the even one. total must not be 0.
long progress_percent(std::int64_t done, std::int64_t total);

// "<percent>%  ·  <folder>".
std::string progress_detail(std::int64_t done, std::int64_t total,
                            const std::filesystem::path& folder);

}  // namespace pallion::launcher::classic
