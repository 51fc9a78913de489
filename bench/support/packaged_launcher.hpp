#pragma once

#include <filesystem>

// The packaged launcher as the whole-process harnesses run it against the
// test origin.
namespace pallion::bench {

// Copies the package into `folder`/package, adds the test CA to the copy's
// own bundle, and keeps the launcher's per-user data below `folder`. Gives
// the copy's Pallion.exe.
std::filesystem::path test_launcher_copy(const std::filesystem::path& package,
                                         const std::filesystem::path& folder);

}  // namespace pallion::bench
