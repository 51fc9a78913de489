#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The launcher's command line: long options only, each of which may be
// shortened to any unique prefix; every other argument belongs to the game.
namespace pallion::launcher {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct LaunchOptions {
  std::optional<std::filesystem::path> install_dir;
  bool check_only = false;
  bool no_launch = false;
  bool repair = false;
  bool classic_ui = false;
  bool tls_self_test = false;
  bool skip_launcher_update = false;
  bool help = false;
  std::optional<std::int64_t> limit_rate;  // download bytes a second; 0 for none
  std::vector<std::string> game_args;      // in their order, passed to the game client
};

// Parses the arguments after the program name. An ambiguous prefix, an
// option that lacks its value or a rate limit that parse_rate_limit refuses
// is a UsageError.
LaunchOptions parse_command_line(const std::vector<std::string>& args);

// The arguments after the program name with every "--skip-launcher-update"
// removed: what a restarted launcher is given, so it sees the player's own.
// With `folder`, every install folder value becomes that folder: the
// restarted launcher runs in its own folder, where a relative path the
// player typed would name another place.
std::vector<std::string> relaunch_arguments(
    const std::vector<std::string>& args,
    const std::optional<std::filesystem::path>& folder = std::nullopt);

// A folder named by an argument. Arguments are UTF-8 on every system; a path
// made from a plain string would read them in Windows' ANSI code page, in
// which most names outside ASCII become other names.
std::filesystem::path argument_path(const std::string& argument);

std::string usage_text();

}  // namespace pallion::launcher
