#pragma once

#include <string>
#include <string_view>

// The engine's fixed values. ORIGIN's host and PUBLIC_KEY come from the
// build settings (build_settings.hpp); everything else is the same in
// every build.
//
// ORIGIN, FEED and PUBLIC_KEY are made when the program starts; do not read
// them from another static's initializer.
namespace pallion {

extern const std::string ORIGIN;      // "https://" + host + "/updates/"
extern const std::string FEED;        // ORIGIN + "launcher/latest.json"
extern const std::string PUBLIC_KEY;  // the release key's 32 raw bytes

inline constexpr int PROTOCOL = 2;
inline constexpr int WORKERS = 6;
inline constexpr std::string_view GAME = "PLXClient.exe";
inline constexpr std::string_view LAUNCHER = "Pallion.exe";

}  // namespace pallion
