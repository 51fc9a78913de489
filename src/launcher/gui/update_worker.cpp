#include "launcher/gui/update_worker.hpp"

#include <system_error>

#include "engine/install_lock.hpp"
#include "engine/update_error.hpp"
#include "launcher/failure_record.hpp"
#include "platform/file_attributes.hpp"
#include "support/durable_file.hpp"

namespace pallion::launcher::gui {
namespace {

namespace fs = std::filesystem;

// The end of a run that reached its result: the record gets the two keys
// the player's support desk reads, then goes beside the installation. A
// record that cannot be written does not change the outcome.
ReadyEvent finish(const UpdateWorkerSetup& setup, const Updater& run, Json result) {
  result["passed"] = true;
  result["installDirectory"] = setup.folder.string();
  try {
    write_file(run.work / "last-result.json", people_json(result));
  } catch (...) {
  }
  std::shared_ptr<const Json> head = run.head.load();
  return {.result = std::move(result), .head = head ? std::optional<Json>(*head) : std::nullopt};
}

// The run itself; gives the closing event, or nothing after a relaunch was
// put (which ends the run before the game update).
std::optional<ReadyEvent> run_once(const UpdateWorkerSetup& setup) {
  auto events = setup.events;
  // The run whose phase each report is read against; set once it exists.
  auto reporter = std::make_shared<std::atomic<const Updater*>>(nullptr);
  ProgressCallback progress = [events, reporter](const std::string& text, std::int64_t done,
                                                 std::int64_t total) {
    std::optional<std::int64_t> row;
    if (const Updater* run = reporter->load())
      if (const auto phase = run->phase.load()) row = phase->first;
    events->push_replacing(ProgressEvent{text, done, total, row}, [](const LauncherEvent& newest) {
      return std::holds_alternative<ProgressEvent>(newest);
    });
  };
  std::shared_ptr<Updater> run = setup.make_updater(setup.folder, progress, setup.cancel);
  reporter->store(run.get());
  setup.updater->store(run);
  Json result;
  {
    InstallLock lock(run->work / "running.lock");
    std::optional<Json> head;
    if (setup.launcher_root) {
      LauncherCheck check = setup.launcher_check(*run, *setup.launcher_root);
      if (check.stage) {
        setup.events->push(RelaunchEvent{*check.stage});
        return std::nullopt;
      }
      head = std::move(check.head);
    }
    result = setup.update(*run, setup.repair, head);
  }
  return finish(setup, *run, std::move(result));
}

}  // namespace

void record_window_failure(const fs::path& folder, const std::exception_ptr& failure) {
  fs::path work = folder / ".kvx-update";
  // The trace of the full record stays out: the window keeps two keys.
  Json full = failure_record(failure);
  Json record = Json::object();
  record["type"] = full["type"];
  record["message"] = full["message"];
  try {
    // A link in the work folder's place must not steer the write elsewhere;
    // the platform's test sees the Windows links and junctions that the
    // library's symlink_status follows there.
    if (platform::is_link_or_reparse_point(work)) return;
    std::error_code ignored;
    fs::create_directory(work, ignored);
    write_file(work / "last-error.json", people_json(record));
  } catch (...) {
  }
}

void run_update_worker(const UpdateWorkerSetup& setup) {
  try {
    if (std::optional<ReadyEvent> ready = run_once(setup)) setup.events->push(std::move(*ready));
  } catch (const Cancelled& e) {
    setup.events->push(CancelledEvent{e.what()});
  } catch (const UpdateError& e) {
    setup.events->push(ErrorEvent{e.what()});
  } catch (...) {
    record_window_failure(setup.folder, std::current_exception());
    setup.events->push(ErrorEvent{""});
  }
}

}  // namespace pallion::launcher::gui
