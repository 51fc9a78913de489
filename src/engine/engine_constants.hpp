#pragma once

#include <string>
#include <string_view>
#include <vector>

// The engine's fixed values. ORIGIN's host and PUBLIC_KEYS come from the
// build settings (build_settings.hpp); everything else is the same in
// every build.
//
// ORIGIN, FEED and PUBLIC_KEYS are made when the program starts; do not read
// them from another static's initializer.
namespace pallion {

extern const std::string ORIGIN;  // "https://" + host + "/updates/"
extern const std::string FEED;    // ORIGIN + "launcher/latest.json"
// The release keys' 32 raw bytes each: one key, or two while the publisher
// moves from one key to the next. A document signed with either verifies.
extern const std::vector<std::string> PUBLIC_KEYS;

inline constexpr int PROTOCOL = 2;
inline constexpr int WORKERS = 6;
inline constexpr std::string_view GAME = "PLXClient.exe";
inline constexpr std::string_view LAUNCHER = "Pallion.exe";

}  // namespace pallion
