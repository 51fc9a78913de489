#pragma once

#include <string_view>

// Values fixed when the launcher is built. They come from CMake cache
// variables through one generated source file, so that a test or demo build
// can point the launcher at a local origin without touching the code.
namespace pallion::build {

extern const std::string_view ORIGIN_HOST;  // host[:port] of the update origin
// 64 lower-case hex digits, or two such keys with a comma between them
// while the publisher rotates its release key.
extern const std::string_view RELEASE_KEY_HEX;
extern const std::string_view GAME_SERVER;  // default game-server address
extern const std::string_view LAUNCHER_VERSION;

}  // namespace pallion::build
