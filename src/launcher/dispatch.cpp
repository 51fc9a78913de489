#include "launcher/dispatch.hpp"

#include "launcher/command_line.hpp"
#include "launcher/gui/run_gui.hpp"
#include "launcher/headless.hpp"
#include "launcher/install_folder.hpp"
#include "launcher/tls_self_test.hpp"

namespace pallion::launcher {
namespace {

bool swap_finish_form(const std::vector<std::string>& args) {
  return args.size() >= 4 && args[0] == "--finish-launcher-update" && args[2] == "--wait-pid";
}

// Faces that later work brings; until then they say so and stop.
int not_built(std::ostream& err, const char* what) {
  err << "Pallion: " << what << " is not built yet; use --check-only or --no-launch.\n";
  return 2;
}

}  // namespace

int launcher_main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (swap_finish_form(args)) return not_built(err, "the launcher swap");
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
  if (!headless && options.classic_ui) return not_built(err, "the classic window");
  if (!headless)
    return gui::run_gui(prepare_install_folder(options.install_dir), options.repair,
                        options.game_args, args, options.skip_launcher_update);
  WorkerQueue events;
  WorkerSetup setup{
      .folder = prepare_install_folder(options.install_dir),
      .check_only = options.check_only,
      .no_launch = options.no_launch,
      .skip_launcher_update = options.skip_launcher_update,
      .game_args = options.game_args,
      .events = &events,
      .cancel = std::make_shared<CancelFlag>(),
      .updater = {},
  };
  return run_headless(setup, options.repair);
}

}  // namespace pallion::launcher
