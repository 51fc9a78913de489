#include "launcher/dispatch.hpp"

#include <charconv>
#include <optional>

#include "launcher/classic/classic_window.hpp"
#include "launcher/command_line.hpp"
#include "launcher/failure_record.hpp"
#include "launcher/gui/launcher_settings.hpp"
#include "launcher/gui/run_gui.hpp"
#include "launcher/hand_over.hpp"
#include "launcher/headless.hpp"
#include "launcher/install_folder.hpp"
#include "launcher/launcher_repair.hpp"
#include "launcher/launcher_swap.hpp"
#include "launcher/legacy_install.hpp"
#include "launcher/rate_limit_setting.hpp"
#include "launcher/tls_self_test.hpp"
#include "launcher/transfer_limits_setting.hpp"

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

std::string failure_text(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "a failure that carries no text";
  }
}

// Steps 4 to 9 of a start: the install folder, the migration and the face,
// whose result is the exit code. `folder` is set as soon as it exists.
int start_face(const LaunchOptions& options, const std::vector<std::string>& args,
               std::optional<std::filesystem::path>& folder) {
  bool headless = options.check_only || options.no_launch;
  folder = prepare_install_folder(options.install_dir);
  // A restarted launcher runs in its own folder: a relative folder the
  // player typed goes on as the folder it named here.
  std::vector<std::string> relaunch =
      relaunch_arguments(args, options.install_dir ? folder : std::nullopt);
  // Declared before the faces' state so that it joins last: the process does
  // not end before the cleanup has.
  std::jthread legacy_cleanup;
  if (!options.install_dir && !options.check_only) legacy_cleanup = migrate_legacy_install(*folder);
  const std::int64_t rate_limit =
      run_rate_limit(options.limit_rate, gui::load_settings(gui::settings_path()));
  if (!headless && !options.classic_ui)
    return gui::run_gui(*folder, options.repair, options.game_args, relaunch,
                        options.skip_launcher_update, rate_limit);
  WorkerQueue events;
  WorkerSetup setup{
      .folder = *folder,
      .check_only = options.check_only,
      .no_launch = options.no_launch,
      .skip_launcher_update = options.skip_launcher_update,
      .game_args = options.game_args,
      .events = &events,
      .cancel = std::make_shared<CancelFlag>(),
      .updater = {.limits = launcher_transfer_limits(), .rate_limit = rate_limit},
  };
  if (headless) return run_headless(setup, options.repair, relaunch);
  return classic::run_classic_window({
      .worker = setup,
      .repair = options.repair,
      .relaunch_args = relaunch,
      .hand_over = [](const std::filesystem::path& stage,
                      const std::vector<std::string>& argv) { hand_over(stage, argv); },
      .icon = {},
  });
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
    return finish_launcher_update(argument_path(args[1]), *pid, {args.begin() + 4, args.end()});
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
  // Nothing that goes wrong from here on ends the process with an abort: a
  // failure that reaches this far is one line for the player, a record in
  // the work folder when there is one, and exit code 1.
  std::optional<std::filesystem::path> folder;
  try {
    return start_face(options, args, folder);
  } catch (...) {
    err << "Pallion.exe: error: " << failure_text(std::current_exception()) << "\n";
    if (folder) record_failure(*folder, std::current_exception());
    return 1;
  }
}

}  // namespace pallion::launcher
