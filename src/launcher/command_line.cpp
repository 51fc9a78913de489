/*
 * Turns the launcher's arguments into LaunchOptions, rebuilds the same list for a restarted
 * launcher and prints the help, all from one option table. Parsing and rebuilding both read an
 * argument through read_option, so a shortened name or a value joined by "=" is understood alike
 * in both. An argument that fits no option is no error but is kept for the game. Nothing is
 * remembered between calls.
 */
#include "launcher/command_line.hpp"

#include <algorithm>
#include <array>

#include "launcher/rate_limit_setting.hpp"

namespace pallion::launcher {
namespace {

struct OptionSpec {
  const char* name;
  const char* value;  // the value's name in the help; nullptr: takes no value
  const char* help;   // nullptr: no help text
};

// A new option needs a row here and a branch in set_flag or set_value; without the branch it is
// accepted and has no effect. The array size must equal the number of rows, since a spare element
// would have a null name. A new name can also make a prefix ambiguous that was unique before.
constexpr std::array<OptionSpec, 9> OPTIONS = {{
    {"help", nullptr, "show this help and exit"},
    {"install-dir", "FOLDER", nullptr},
    {"check-only", nullptr, nullptr},
    {"no-launch", nullptr, nullptr},
    {"repair", nullptr, nullptr},
    {"classic-ui", nullptr, "the previous minimal window"},
    {"tls-self-test", nullptr, "packaging check: create the HTTPS contexts and exit"},
    {"skip-launcher-update", nullptr, "after a failed launcher swap: update only the game"},
    {"limit-rate", "BYTES", "download at most BYTES a second (K, M: KiB, MiB; 0: no limit)"},
}};

// The option a "--name" stands for: the exact name, else the one option it
// is a prefix of. Nothing when it fits none (a game argument then).
const OptionSpec* find_option(const std::string& name) {
  const OptionSpec* found = nullptr;
  int matches = 0;
  for (const auto& spec : OPTIONS) {
    std::string_view full = spec.name;
    // An exact match wins at once, so a name that is also the start of a longer one stays usable.
    if (full == name) return &spec;
    // An empty name, as in "--=x", would be a prefix of every option; it matches none instead.
    if (!name.empty() && full.substr(0, name.size()) == name) {
      found = &spec;
      ++matches;
    }
  }
  // "--c" fits check-only and classic-ui and throws; "--ch" fits only check-only.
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

void set_value(LaunchOptions& options, std::string_view name, const std::string& value) {
  if (name == "install-dir") options.install_dir = argument_path(value);
  if (name == "limit-rate") {
    options.limit_rate = parse_rate_limit(value);
    // Tests whether a limit is present, not its value, so 0 passes.
    if (!options.limit_rate)
      throw UsageError("--limit-rate needs 0 or at least " + std::to_string(MINIMUM_RATE_LIMIT) +
                       " bytes a second, optionally with K or M: " + value);
  }
}

// One argument read as an option: which one, and the value joined to it
// by "=". No spec for "-h", a game argument or a plain word.
struct OptionArg {
  const OptionSpec* spec = nullptr;
  std::optional<std::string> joined;
};

OptionArg read_option(const std::string& arg) {
  // A bare "--" is too short to be an option and does not end option parsing.
  if (arg.size() < 3 || arg.rfind("--", 0) != 0) return {};
  std::string name = arg.substr(2);
  std::optional<std::string> joined;
  // Splits at the first "=" only: "--install-dir=a=b" gives the value "a=b". With nothing after
  // the "=", the value is empty but still present.
  if (auto eq = name.find('='); eq != std::string::npos) {
    joined = name.substr(eq + 1);
    name.resize(eq);
  }
  return {find_option(name), std::move(joined)};
}

// Arguments are UTF-8 on every system; path::string() would give Windows'
// ANSI code page.
std::string utf8_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

// Options are recognised after game arguments too, and a repeated value option keeps its last
// value.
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
    if (!spec->value) {
      if (joined) throw UsageError(std::string("--") + spec->name + " takes no value");
      set_flag(options, spec->name);
      continue;
    }
    if (!joined) {
      // A separate value may not begin with "-"; such a value has to be joined with "=".
      if (i + 1 >= args.size() || args[i + 1].rfind('-', 0) == 0)
        throw UsageError(std::string("--") + spec->name + " needs a value");
      joined = args[++i];
    }
    set_value(options, spec->name, *joined);
  }
  return options;
}

// Expects arguments that parse_command_line has accepted: with a folder given, read_option throws
// here too on an ambiguous prefix.
std::vector<std::string> relaunch_arguments(const std::vector<std::string>& args,
                                            const std::optional<std::filesystem::path>& folder) {
  std::vector<std::string> out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--skip-launcher-update") continue;
    auto [spec, joined] = folder ? read_option(args[i]) : OptionArg{};
    if (!spec || std::string_view(spec->name) != "install-dir") {
      out.push_back(args[i]);
    } else if (joined) {
      // Keeps the option as typed up to the "=", so "--inst=game" becomes "--inst=" and the
      // folder.
      out.push_back(args[i].substr(0, args[i].find('=') + 1) + utf8_text(*folder));
    } else {
      out.push_back(args[i]);
      // Steps over the old value, so that it is not copied as well.
      if (++i < args.size()) out.push_back(utf8_text(*folder));
    }
  }
  return out;
}

std::filesystem::path argument_path(const std::string& argument) {
  return std::filesystem::path(std::u8string(argument.begin(), argument.end()));
}

std::string usage_text() {
  std::string text =
      "usage: Pallion.exe [--install-dir FOLDER] [--check-only] [--no-launch] [--repair]\n"
      "                   [--classic-ui] [--tls-self-test] [--skip-launcher-update]\n"
      "                   [--limit-rate BYTES]\n"
      "                   [game arguments...]\n\noptions:\n";
  for (const auto& spec : OPTIONS) {
    std::string left =
        std::string("  --") + spec.name + (spec.value ? std::string(" ") + spec.value : "");
    if (!spec.help) {
      text += left + "\n";
      continue;
    }
    // Help texts start at column 26, or two spaces after a longer left part; "
    // --skip-launcher-update" has 24 characters and just fits.
    left.resize(std::max<size_t>(left.size() + 2, 26), ' ');
    text += left + spec.help + "\n";
  }
  return text;
}

}  // namespace pallion::launcher
