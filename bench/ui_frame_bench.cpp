// The launcher redraws its whole window 60 times a second with the glass UI
// kit. This measures one such frame at 1280×720 from a warm cache: three
// panels, eight buttons, twenty text lines and two status dots on a surface
// in the window's own pixel format. It prints the median CPU time per frame
// and how many glass images were built after the first frame (the cache
// should make that none).
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "ui/front_view.hpp"
#include "ui/shapes.hpp"

namespace {

using namespace pallion::ui;

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

const char* const NEWS[] = {
    "Temporada das Marés Rubras: novas masmorras nas ruínas",
    "A loja de inverno chega na próxima semana",
    "Manutenção programada para quinta-feira às 03:00",
    "Corrigido o travamento ao trocar de mapa em Duskwander",
    "Eventos de fim de semana com experiência em dobro",
    "Novo chefe mundial desperta nas montanhas do norte",
    "Ajustes de equilíbrio para arqueiros e magos",
    "Guildas agora podem reservar salões por uma semana",
    "O mercado recebeu filtros por raridade e preço",
    "Conquistas sazonais renovadas para todos os servidores",
    "Melhorias de desempenho no carregamento de texturas",
    "Torneio de arena: inscrições abertas até domingo",
};

// One frame of the launcher's shape, drawn the way its controller draws it.
void draw_frame(FrontView& view, SDL_Surface* canvas, std::uint32_t backdrop) {
  SDL_FillRect(canvas, nullptr, backdrop);
  view.begin(canvas, Point{640, 300});
  const int w = canvas->w;
  const int h = canvas->h;

  view.text("ORVANDEL KORVANE", view.s(40), view.s(26), {.color = GOLD, .size = 34, .bold = true});
  view.button("close", "×", {w - view.s(52), view.s(10), view.s(42), view.s(34)}, {.size = 20});
  view.button("minimize", "–", {w - view.s(100), view.s(10), view.s(42), view.s(34)}, {.size = 20});
  int x = w - view.s(118);
  for (const char* label : {"ES", "EN", "PT"}) {
    const Rect r{x - view.s(46), view.s(10), view.s(46), view.s(34)};
    view.button(std::string("language:") + label, label, r,
                {.selected = std::string_view(label) == "PT", .size = 13});
    x = r.x - view.s(6);
  }

  const Rect news = view.panel({view.s(40), view.s(110), view.s(560), view.s(400)});
  view.text("Notícias", news.x + view.s(26), news.y + view.s(22), {.size = 22, .bold = true});
  for (int i = 0; i < 12; ++i) {
    view.text(NEWS[i], news.x + view.s(26), news.y + view.s(64 + 26 * i),
              {.color = MUTED, .size = 14, .width = news.w - view.s(52)});
  }

  const Rect server = view.panel({view.s(640), view.s(110), view.s(600), view.s(400)});
  view.text("Servidor", server.x + view.s(26), server.y + view.s(22), {.size = 22, .bold = true});
  view.status_dot(server.x + view.s(34), server.y + view.s(80), SUCCESS, "Online");
  view.status_dot(server.x + view.s(34), server.y + view.s(112), GOLD, "1.284 jogadores");

  const Rect bar = view.panel({view.s(32), h - view.s(140), w - view.s(64), view.s(112)});
  const int x0 = bar.x + view.s(26);
  view.text("Atualizando  72%", x0, bar.y + view.s(18), {.size = 18, .bold = true});
  const Rect track{x0, bar.y + view.s(54), view.s(848), view.s(10)};
  fill_rounded_rect(canvas, track, view.s(5), {14, 28, 64, 255});
  fill_rounded_rect(canvas, {track.x, track.y, track.w * 72 / 100, track.h}, view.s(5),
                    opaque(CYAN));
  view.text("Baixado 1,2 GB · 8,4 MB/s · 2 min restantes", x0, bar.y + view.s(74),
            {.color = MUTED, .size = 13, .width = track.w});
  view.text("Pallion 1.0.0", bar.right() - view.s(8), bar.bottom() + view.s(6),
            {.color = DIM, .size = 11, .right = true});
  view.button("play", "JOGAR",
              {bar.right() - view.s(306), bar.centre_y() - view.s(32), view.s(280), view.s(64)},
              {.style = "primary", .size = 24});
  view.button("folder", "Abrir pasta",
              {track.right() - view.s(150), bar.y + view.s(12), view.s(150), view.s(32)},
              {.size = 13});
  view.button("repair", "Reparar",
              {track.right() - view.s(310), bar.y + view.s(12), view.s(150), view.s(32)},
              {.size = 13});
  // Twenty text lines: title, 12 news, two panel titles, status title, detail,
  // version, and the two status dot labels.
}

struct Figures {
  double median_ms = 0;
  std::uint64_t built_after_first = 0;
  std::size_t frames = 0;
};
Figures figures;

void BM_GlassFrame(benchmark::State& state) {
  SDL_Surface* canvas =
      SDL_CreateRGBSurfaceWithFormat(0, WIDTH, HEIGHT, 32, SDL_PIXELFORMAT_RGB888);
  const std::uint32_t backdrop = SDL_MapRGB(canvas->format, NAVY.r, NAVY.g, NAVY.b);
  std::uint64_t now = 0;
  FrontView view({.milliseconds = [&now] { return now; }});
  draw_frame(view, canvas, backdrop);  // the first frame fills the cache
  const std::uint64_t built_by_first = view.images_built();

  std::vector<double> frame_ms;
  for (auto _ : state) {
    now += 16;  // the caret and the pulse move on as in a running window
    const double start = thread_cpu_ms();
    draw_frame(view, canvas, backdrop);
    frame_ms.push_back(thread_cpu_ms() - start);
  }
  std::sort(frame_ms.begin(), frame_ms.end());
  figures.frames = frame_ms.size();
  figures.median_ms = frame_ms.empty() ? 0 : frame_ms[frame_ms.size() / 2];
  figures.built_after_first = view.images_built() - built_by_first;
  state.counters["median_ms"] = figures.median_ms;
  state.counters["images_built_after_first"] = double(figures.built_after_first);
  SDL_FreeSurface(canvas);
}
BENCHMARK(BM_GlassFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf(
      "glass frame 1280x720: median CPU time %.3f ms per frame over %zu frames; "
      "images built after the first frame: %llu\n",
      figures.median_ms, figures.frames,
      static_cast<unsigned long long>(figures.built_after_first));
  return figures.built_after_first == 0 ? 0 : 1;
}
