// The launcher window redraws everything 60 times a second. This measures
// the controller's whole frame at 1280×720 with the painted art while an
// update runs: the postcard backdrop in the middle of a crossfade (two cards,
// the shade and the motes), the logo, the title bar, the news panel with
// three items, the server panel with its place line and the status bar with
// its progress. Every measured frame is a crossfade frame, the most costly
// kind. It prints the median CPU time per frame, and the backdrop's share
// measured the same way on its own.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "engine/updater.hpp"
#include "launcher/gui/launcher.hpp"
#include "launcher/gui/painted_art.hpp"
#include "launcher/gui/postcards.hpp"
#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace pallion;
using namespace pallion::launcher::gui;
using pallion::launcher::gui::testing::copy_painted_art;

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

Json news_item(const char* title, const char* body) {
  return {{"tag", {{"pt-BR", "Evento"}}},
          {"date", "16/12"},
          {"title", {{"pt-BR", title}}},
          {"body", {{"pt-BR", body}}}};
}

// A window with an update in progress that never ends until `release`.
struct Scene {
  TempFolder temp;
  SDL_Window* window = nullptr;
  double now = 100;
  std::atomic<bool> release{false};
  std::unique_ptr<Launcher> launcher;

  Scene() {
    const fs::path install = temp.path() / "install";
    fs::create_directories(install);
    std::ofstream(install / "PLXClient.exe") << "game";
    copy_painted_art(temp.path() / "art");
    ::setenv("LOCALAPPDATA", (temp.path() / "appdata").c_str(), 1);
    window = SDL_CreateWindow("bench", 0, 0, 1280, 720, SDL_WINDOW_BORDERLESS);
    LauncherOptions options;
    options.updater = [](const fs::path& folder, ProgressCallback progress, CancelFlagPtr cancel) {
      return std::make_shared<Updater>(folder, UpdaterOptions{.origin = "http://127.0.0.1:9/",
                                                              .progress = std::move(progress),
                                                              .cancel = std::move(cancel),
                                                              .allow_http = true});
    };
    options.update = [this](Updater& u, bool, const std::optional<Json>&) {
      u.total_bytes = 734003200;
      u.downloaded = 272629760;
      u.phase.store(std::make_shared<const RowCount>(1, 3));
      u.progress("Baixando arquivos", 1, 2);
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return Json{{"version", "1-2"}, {"changed", 3}, {"downloaded", 0}};
    };
    options.clock = [this] { return now; };
    options.window = window;
    options.art = temp.path() / "art";
    launcher = std::make_unique<Launcher>(install, std::move(options));
    while (launcher->state != "updating") {
      launcher->poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    launcher->server.store("online");
    launcher->server_news.store(Json::array(
        {news_item("Festival das Marés em Vallen",
                   "Durante o fim de semana, as missões da costa rendem o dobro de experiência "
                   "e os barcos de pesca voltam com tesouros escondidos."),
         news_item("Novo farol no porto antigo", "O mapa do porto ganhou o farol e a passagem."),
         news_item("Manutenção na quinta às 03:00", "A manutenção deve durar uma hora.")}));
    launcher->speed = 2.4 * 1048576;
  }

  ~Scene() {
    release = true;
    launcher.reset();
    SDL_DestroyWindow(window);
  }

  // Moves the clock one frame on, staying inside a crossfade: once the fade
  // of one card is over, time jumps to the start of the next card.
  void next_frame() {
    now += 1.0 / 60;
    const double age = now - launcher->postcards->started();
    if (age >= Postcards::FADE) now = launcher->postcards->started() + Postcards::SECONDS;
  }
};

struct Figures {
  double frame_ms = 0;
  double backdrop_ms = 0;
  std::size_t frames = 0;
} figures;

std::unique_ptr<Scene> scene;

void BM_WindowFrameDuringCrossfade(benchmark::State& state) {
  Launcher& l = *scene->launcher;
  l.draw();  // the first frame builds the glass images, the shade and the motes
  std::vector<double> frame_ms;
  for (auto _ : state) {
    scene->next_frame();
    const double start = thread_cpu_ms();
    l.draw();
    frame_ms.push_back(thread_cpu_ms() - start);
  }
  figures.frame_ms = median(frame_ms);
  figures.frames = frame_ms.size();
  state.counters["median_ms"] = figures.frame_ms;
}
BENCHMARK(BM_WindowFrameDuringCrossfade)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_BackdropDuringCrossfade(benchmark::State& state) {
  SDL_Surface* canvas = SDL_GetWindowSurface(scene->window);
  std::vector<double> frame_ms;
  for (auto _ : state) {
    scene->next_frame();
    const double start = thread_cpu_ms();
    scene->launcher->postcards->draw(canvas);
    frame_ms.push_back(thread_cpu_ms() - start);
  }
  figures.backdrop_ms = median(frame_ms);
  state.counters["median_ms"] = figures.backdrop_ms;
}
BENCHMARK(BM_BackdropDuringCrossfade)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0 || TTF_Init() != 0) {
    std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
    return 1;
  }
  IMG_Init(IMG_INIT_PNG);
  benchmark::Initialize(&argc, argv);
  scene = std::make_unique<Scene>();
  benchmark::RunSpecifiedBenchmarks();
  scene.reset();
  benchmark::Shutdown();
  std::printf(
      "window frame 1280x720 during a crossfade, all panels, an update running: median CPU time "
      "%.3f ms per frame over %zu frames (goal 4 ms, limit 6 ms); of it the backdrop alone: "
      "%.3f ms\n",
      figures.frame_ms, figures.frames, figures.backdrop_ms);
  IMG_Quit();
  TTF_Quit();
  SDL_Quit();
  return figures.frame_ms <= 6.0 ? 0 : 1;
}
