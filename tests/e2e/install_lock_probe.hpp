#pragma once

#include <filesystem>

// Whether a launcher (or the game it started) holds the install lock of the
// work folder, asked as a second launcher would: by trying to take it.
namespace pallion::testbench {

bool install_lock_held(const std::filesystem::path& work);

}  // namespace pallion::testbench
