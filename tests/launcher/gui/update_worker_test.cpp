// The window's update worker on its own, without a window: what it leaves
// in the queue for the window thread.
#include "launcher/gui/update_worker.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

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

}  // namespace
}  // namespace pallion::launcher::gui
