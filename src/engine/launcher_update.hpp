#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/updater.hpp"
#include "support/json_text.hpp"

// Deciding that the running launcher is out of date and staging the one the
// signed feed head announces. The new launcher is downloaded (resumably),
// checked against the archive's SHA-256, unpacked into a stage folder of the
// work folder and checked again against the announced launcher digest; the
// hand-over then starts it from there. An attempt marker lets one announced
// launcher be staged at most twice, so a launcher that cannot be staged or
// swapped never keeps the player from the game.
//
// Runs on the worker's thread inside the install lock, after the feed head
// has been verified and before the game update.
namespace pallion {

// The feed head's "launcher" object, checked.
struct LauncherRelease {
  std::string url;
  std::int64_t bytes = 0;
  std::string sha256;
  std::string digest;
};

inline constexpr std::int64_t LAUNCHER_ARCHIVE_LIMIT = 536870912;
inline constexpr const char* LAUNCHER_ATTEMPT_FILE = "launcher-attempt.json";

// Nothing when the head has no "launcher" object; throws UpdateError
// "Atualização do launcher inválida." when one of its four keys breaks its
// rule.
std::optional<LauncherRelease> launcher_release(const Json& head);

// The stage folder of a newly staged launcher, or nothing when the head
// announces none, the launcher in `launcher_root` is current, or the
// announced launcher has had its two attempts. Failures: UpdateError with
// the staging's messages, the download's own failures (Cancelled among
// them), and the file system's or the ZIP reader's failures unchanged.
std::optional<std::filesystem::path> launcher_update(Updater& updater, const Json& head,
                                                     const std::filesystem::path& launcher_root);

}  // namespace pallion
