#include "launcher/dispatch.hpp"

#include <charconv>
#include <optional>

#include "launcher/classic/classic_window.hpp"
#include "launcher/command_line.hpp"
#include "launcher/gui/run_gui.hpp"
#include "launcher/hand_over.hpp"
#include "launcher/headless.hpp"
#include "launcher/install_folder.hpp"
#include "launcher/launcher_repair.hpp"
#include "launcher/launcher_swap.hpp"
#include "launcher/legacy_install.hpp"
#include "launcher/tls_self_test.hpp"

namespace pallion::launcher {
namespace {

bool swap_finish_form(const std::vector<std::string>& args) {
  return args.size() >= 4 && args[0] == "--finish-launcher-update" && args[2] == "--wait-pid";
}

// Only the hand-over writes the swap finish command line, always with a
// decimal id; anything else (a negative id would name a process group) is
// refused rather than guessed at.
std::optional<long> process_id(const std::string& text) {
  long pid = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (error != std::errc() || end != text.data() + text.size() || pid < 0) return std::nullopt;
  return pid;
}

}  // namespace

int launcher_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  repair_own_launcher_folder();
  if (swap_finish_form(args)) {
    std::optional<long> pid = process_id(args[3]);
    if (!pid) {
      err << "Pallion.exe: error: --wait-pid needs a process id\n";
      return 2;
    }
    return finish_launcher_update(args[1], *pid, {args.begin() + 4, args.end()});
  }
  LaunchOptions options;
  try {
    options = parse_command_line(args);
  } catch (const UsageError& e) {
    err << usage_text() << "Pallion.exe: error: " << e.what() << "\n";
    return 2;
  }
  if (options.help) {
    out << usage_text();
    return 0;
  }
  if (options.tls_self_test) return tls_self_test() ? 0 : 1;
  bool headless = options.check_only || options.no_launch;
  std::filesystem::path folder = prepare_install_folder(options.install_dir);
  // Declared before the faces' state so that it joins last: the process does
  // not end before the cleanup has.
  std::jthread legacy_cleanup;
  if (!options.install_dir && !options.check_only) legacy_cleanup = migrate_legacy_install(folder);
  if (!headless && !options.classic_ui)
    return gui::run_gui(folder, options.repair, options.game_args, relaunch_arguments(args),
                        options.skip_launcher_update);
  WorkerQueue events;
  WorkerSetup setup{
      .folder = folder,
      .check_only = options.check_only,
      .no_launch = options.no_launch,
      .skip_launcher_update = options.skip_launcher_update,
      .game_args = options.game_args,
      .events = &events,
      .cancel = std::make_shared<CancelFlag>(),
      .updater = {},
  };
  if (headless) return run_headless(setup, options.repair, relaunch_arguments(args));
  return classic::run_classic_window(
      {
          .worker = setup,
          .repair = options.repair,
          .relaunch_args = relaunch_arguments(args),
          .hand_over = [](const std::filesystem::path& stage,
                          const std::vector<std::string>& argv) { hand_over(stage, argv); },
          .icon = {},
      },
      err);
}

}  // namespace pallion::launcher
