// The window's update worker on its own, without a window: what it leaves
// in the queue for the window thread.
#include "launcher/gui/update_worker.hpp"

#include <gtest/gtest.h>

#include "engine/update_error.hpp"
#include "support/symbolic_link.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::launcher::gui {
namespace {

namespace fs = std::filesystem;

// A window that falls behind (a slow frame, a window being dragged) must
// find the latest progress waiting, not one event per body piece.
TEST(UpdateWorker, OnlyTheLatestProgressWaitsInTheQueue) {
  TempFolder folder;
  auto events = std::make_shared<LauncherQueue>();
  std::atomic<std::shared_ptr<Updater>> published;
  const int pieces = 100000;
  UpdateWorkerSetup setup{
      .folder = folder.path(),
      .repair = false,
      .launcher_root = std::nullopt,
      .make_updater =
          [](const fs::path& root, ProgressCallback progress, CancelFlagPtr cancel) {
            return std::make_shared<Updater>(root,
                                             UpdaterOptions{.origin = "http://127.0.0.1/updates/",
                                                            .progress = std::move(progress),
                                                            .cancel = std::move(cancel),
                                                            .allow_http = true});
          },
      .launcher_check = nullptr,
      .update =
          [&](Updater& run, bool, const std::optional<Json>&) {
            for (int piece = 1; piece <= pieces; ++piece)
              run.progress("Baixando arquivos (0/1)…", piece, pieces);
            return Json{{"version", "1-0"}, {"changed", 1}, {"downloaded", pieces}};
          },
      .events = events,
      .cancel = std::make_shared<CancelFlag>(),
      .updater = &published,
  };
  run_update_worker(setup);
  ASSERT_EQ(events->size(), 2u);
  auto progress = events->try_pop();
  ASSERT_TRUE(std::holds_alternative<ProgressEvent>(*progress));
  EXPECT_EQ(std::get<ProgressEvent>(*progress).done, pieces);
  auto ready = events->try_pop();
  EXPECT_TRUE(std::holds_alternative<ReadyEvent>(*ready));
}

// The window's record goes into the install folder's own work folder, made
// when missing, and never through a link (a junction on Windows) in its place.
TEST(UpdateWorker, AFailureIsRecordedInTheWorkFolderAndNeverThroughALink) {
  TempFolder dir;
  const fs::path bare = dir.path() / "bare", linked = dir.path() / "linked";
  const fs::path elsewhere = dir.path() / "elsewhere";
  for (const fs::path& folder : {bare, linked, elsewhere}) fs::create_directories(folder);
  const bool links = testbench::make_directory_symlink(elsewhere, linked / ".kvx-update");
  for (const fs::path& folder : {bare, linked})
    record_window_failure(folder, std::make_exception_ptr(UpdateError("Falha.")));
  const Json record =
      parse_json_text(testbench::read_file_text(bare / ".kvx-update" / "last-error.json"));
  EXPECT_EQ(record["message"], "Falha.");
  if (!links) GTEST_SKIP() << "no symbolic links here";
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace pallion::launcher::gui
