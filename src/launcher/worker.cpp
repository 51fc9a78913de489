#include "launcher/worker.hpp"

#include <optional>

#include "engine/engine_constants.hpp"
#include "engine/feed_head.hpp"
#include "engine/install_lock.hpp"
#include "engine/installed_state.hpp"
#include "engine/release_manifest.hpp"
#include "engine/update_error.hpp"
#include "engine/update_run.hpp"
#include "launcher/failure_record.hpp"
#include "launcher/hand_over.hpp"
#include "launcher/launcher_check.hpp"
#include "platform/process.hpp"
#include "support/durable_file.hpp"

namespace pallion::launcher {
namespace {

namespace fs = std::filesystem;

// The check branch: the two signed documents and every rule on them, and
// nothing else fetched or written. The head is judged against the installed
// state as the update judges it, so that a check never passes a release the
// update would refuse as older than the installed one.
Json check_branch(Updater& updater) {
  Json head = feed_head(updater);
  check_feed_head(head);
  check_head_sequence(head, read_state(updater, StateFiles::Skip).sequence);
  const Release checked = checked_release(updater, head);
  Json record = Json::object();
  record["passed"] = true;
  record["version"] = checked.version;
  record["checkedSignature"] = true;
  return record;
}

// The update branch: a newer launcher first, then the game with the same
// head. Nothing when a launcher was staged: the run ends there with a
// "relaunch", without a result.
std::optional<Json> update_branch(const WorkerSetup& setup, Updater& updater, bool repair) {
  std::optional<fs::path> root;
  if (!setup.skip_launcher_update) root = running_launcher();
  LauncherCheck check = launcher_check(updater, root);
  if (check.stage) {
    setup.events->push(RelaunchEvent{*check.stage});
    return std::nullopt;
  }
  return update(updater, repair, check.head);
}

// The game runs under the same lock as the update, so that no launcher
// replaces its files while it runs; the cancel flag is not looked at here.
void start_game(const WorkerSetup& setup) {
  setup.events->push(LaunchingEvent{});
  platform::make_startable(setup.folder / GAME);
  platform::ChildProcess game = platform::ChildProcess::start({
      .program = setup.folder / GAME,
      .args = setup.game_args,
      .working_folder = setup.folder,
      .no_window = true,
  });
  if (game.wait() != 0)
    throw UpdateError("O jogo encerrou com erro. Consulte os relatórios do cliente.");
}

UpdaterOptions engine_options(const WorkerSetup& setup) {
  UpdaterOptions options = setup.updater;
  WorkerQueue* events = setup.events;
  options.progress = [events](const std::string& message, std::int64_t done, std::int64_t total) {
    events->push_replacing(ProgressEvent{message, done, total}, [](const WorkerEvent& newest) {
      return std::holds_alternative<ProgressEvent>(newest);
    });
  };
  options.cancel = setup.cancel;
  return options;
}

}  // namespace

void work(const WorkerSetup& setup, bool repair) {
  std::optional<Json> result;
  std::exception_ptr failure;
  try {
    Updater updater(setup.folder, engine_options(setup));
    InstallLock lock(updater.work / "running.lock");
    result = setup.check_only ? check_branch(updater) : update_branch(setup, updater, repair);
    if (!result) return;
    (*result)["passed"] = true;
    (*result)["installDirectory"] = setup.folder.string();
    write_file(updater.work / "last-result.json", people_json(*result));
    if (!setup.check_only && !setup.no_launch) start_game(setup);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    setup.events->push(DoneEvent{std::move(*result)});
    return;
  }
  try {
    std::rethrow_exception(failure);
  } catch (const Cancelled& e) {
    setup.events->push(CancelledEvent{e.what()});
    return;
  } catch (...) {
  }
  record_failure(setup.folder, failure);
  setup.events->push(ErrorEvent{failure_message(failure)});
}

}  // namespace pallion::launcher
