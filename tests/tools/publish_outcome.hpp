#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "publish/commands.hpp"

// Runs the publisher's commands in-process, as its main would, for tests.
namespace pallion::publish {

struct Outcome {
  int code;
  std::string out, err;
};

inline Outcome publish(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = run_publish(args, out, err);
  return {code, out.str(), err.str()};
}

// The first release, 1-0 of sequence 1, of the game folder `game` for the
// origin https://o.example/updates/, written to `origin`.
inline Outcome publish_first_release(const std::filesystem::path& key,
                                     const std::filesystem::path& game,
                                     const std::filesystem::path& origin) {
  return publish({"release", "--key", key.string(), "--game", game.string(), "--version", "1-0",
                  "--sequence", "1", "--origin-url", "https://o.example/updates/", "--out",
                  origin.string()});
}

}  // namespace pallion::publish
