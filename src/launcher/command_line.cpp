#include "launcher/command_line.hpp"

#include <algorithm>
#include <array>

namespace pallion::launcher {
namespace {

struct OptionSpec {
  const char* name;
  bool takes_value;
  const char* help;  // nullptr: no help text
};

constexpr std::array<OptionSpec, 8> OPTIONS = {{
    {"help", false, "show this help and exit"},
    {"install-dir", true, nullptr},
    {"check-only", false, nullptr},
    {"no-launch", false, nullptr},
    {"repair", false, nullptr},
    {"classic-ui", false, "the previous minimal window"},
    {"tls-self-test", false, "packaging check: create the HTTPS contexts and exit"},
    {"skip-launcher-update", false, "after a failed launcher swap: update only the game"},
}};

// The option a "--name" stands for: the exact name, else the one option it
// is a prefix of. Nothing when it fits none (a game argument then).
const OptionSpec* find_option(const std::string& name) {
  const OptionSpec* found = nullptr;
  int matches = 0;
  for (const auto& spec : OPTIONS) {
    std::string_view full = spec.name;
    if (full == name) return &spec;
    if (!name.empty() && full.substr(0, name.size()) == name) {
      found = &spec;
      ++matches;
    }
  }
  if (matches > 1) throw UsageError("ambiguous option: --" + name);
  return found;
}

void set_flag(LaunchOptions& options, std::string_view name) {
  if (name == "help") options.help = true;
  if (name == "check-only") options.check_only = true;
  if (name == "no-launch") options.no_launch = true;
  if (name == "repair") options.repair = true;
  if (name == "classic-ui") options.classic_ui = true;
  if (name == "tls-self-test") options.tls_self_test = true;
  if (name == "skip-launcher-update") options.skip_launcher_update = true;
}

// One argument read as an option: which one, and the value joined to it
// by "=". No spec for "-h", a game argument or a plain word.
struct OptionArg {
  const OptionSpec* spec = nullptr;
  std::optional<std::string> joined;
};

OptionArg read_option(const std::string& arg) {
  if (arg.size() < 3 || arg.rfind("--", 0) != 0) return {};
  std::string name = arg.substr(2);
  std::optional<std::string> joined;
  if (auto eq = name.find('='); eq != std::string::npos) {
    joined = name.substr(eq + 1);
    name.resize(eq);
  }
  return {find_option(name), std::move(joined)};
}

}  // namespace

LaunchOptions parse_command_line(const std::vector<std::string>& args) {
  LaunchOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-h") {
      options.help = true;
      continue;
    }
    auto [spec, joined] = read_option(arg);
    if (!spec) {
      options.game_args.push_back(arg);
      continue;
    }
    if (!spec->takes_value) {
      if (joined) throw UsageError(std::string("--") + spec->name + " takes no value");
      set_flag(options, spec->name);
      continue;
    }
    if (!joined) {
      if (i + 1 >= args.size() || args[i + 1].rfind('-', 0) == 0)
        throw UsageError(std::string("--") + spec->name + " needs a value");
      joined = args[++i];
    }
    // The arguments are UTF-8 on every system; a path made from a plain
    // string would read them in Windows' ANSI code page.
    options.install_dir = std::filesystem::path(std::u8string(joined->begin(), joined->end()));
  }
  return options;
}

std::vector<std::string> relaunch_arguments(const std::vector<std::string>& args,
                                            const std::optional<std::filesystem::path>& folder) {
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--skip-launcher-update") continue;
    auto [spec, joined] = folder ? read_option(args[i]) : OptionArg{};
    if (!spec || !spec->takes_value) {
      out.push_back(args[i]);
    } else if (joined) {
      out.push_back(args[i].substr(0, args[i].find('=') + 1) + folder->string());
    } else {
      out.push_back(args[i]);
      if (++i < args.size()) out.push_back(folder->string());
    }
  }
  return out;
}

std::string usage_text() {
  std::string text =
      "usage: Pallion.exe [--install-dir FOLDER] [--check-only] [--no-launch] [--repair]\n"
      "                   [--classic-ui] [--tls-self-test] [--skip-launcher-update]\n"
      "                   [game arguments...]\n\noptions:\n";
  for (const auto& spec : OPTIONS) {
    std::string left = std::string("  --") + spec.name + (spec.takes_value ? " FOLDER" : "");
    if (!spec.help) {
      text += left + "\n";
      continue;
    }
    left.resize(std::max<size_t>(left.size() + 2, 26), ' ');
    text += left + spec.help + "\n";
  }
  return text;
}

}  // namespace pallion::launcher
