/*
 * Builds the launcher and drives its frame loop: run() repeats step(), which takes input and
 * events, schedules the server check, samples the download speed and draws. start_update() and
 * play() each give a setup to a thread of their own, which answers through the `events` queue. The
 * `state` string ties these together, since it decides whether a run or the game may start. The
 * constructor must read the art before it opens the window, and must set the queue's listener
 * before the first run can put an event.
 */
#include "launcher/gui/launcher.hpp"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/engine_constants.hpp"
#include "engine/update_run.hpp"
#include "launcher/gui/art_image.hpp"
#include "launcher/gui/art_manifest.hpp"
#include "launcher/gui/game_thread.hpp"
#include "launcher/gui/launcher_settings.hpp"
#include "launcher/gui/postcards.hpp"
#include "launcher/gui/update_worker.hpp"
#include "launcher/transfer_limits_setting.hpp"
#include "platform/thread_name.hpp"
#include "platform/window_cover.hpp"

namespace pallion::launcher::gui {
namespace {

namespace fs = std::filesystem;

UpdaterFactory real_updater(std::int64_t rate_limit) {
  return [rate_limit](const fs::path& folder, ProgressCallback progress, CancelFlagPtr cancel) {
    return std::make_shared<Updater>(folder, UpdaterOptions{.progress = std::move(progress),
                                                            .cancel = std::move(cancel),
                                                            .limits = launcher_transfer_limits(),
                                                            .rate_limit = rate_limit});
  };
}

Json real_update(Updater& updater, bool repair, const std::optional<Json>& head) {
  return update(updater, repair, head);
}

template <typename F>
F or_default(const F& given, F fallback) {
  return given ? given : fallback;
}

std::optional<std::string> file_bytes(const std::optional<fs::path>& path) {
  std::error_code ignored;
  if (!path || !fs::is_regular_file(*path, ignored)) return std::nullopt;
  std::ifstream in(*path, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // A file that cannot be opened has the fail bit without the end bit and gives nothing, while an
  // empty file gives an empty string.
  if (!in && !in.eof()) return std::nullopt;
  return bytes;
}

ui::FrontViewOptions kit_options(std::optional<std::string> font, const Clock& clock) {
  return {.font_data = std::move(font),
          .milliseconds =
              [clock] {
                // A clock reading of 1.2345 seconds becomes 1234. Negative readings give 0,
                // because casting a double such as -5.0 to an unsigned type is undefined.
                double ms = clock() * 1000.0;
                return ms > 0 ? static_cast<std::uint64_t>(ms) : std::uint64_t{0};
              },
          .pointer = nullptr};
}

}  // namespace

Launcher::Launcher(fs::path install_folder, LauncherOptions options)
    : folder(std::move(install_folder)),
      game_args(options.game_args),
      make_updater(or_default(options.updater, real_updater(options.rate_limit))),
      popen(or_default(options.popen, ProcessStarter(start_process))),
      clock(or_default(options.clock, Clock(monotonic_seconds))),
      argv(options.argv),
      launcher_root(options.skip_launcher_update || !options.launcher_root
                        ? std::nullopt
                        : options.launcher_root()),
      launcher_check(or_default(options.launcher_check, LauncherChecker(check_launcher))),
      hand_over(or_default(options.hand_over, HandOver(hand_over_to_stage))),
      update(or_default(options.update, UpdateRunner(real_update))),
      covered(
          or_default(options.covered, std::function<bool(SDL_Window*)>(platform::window_covered))) {
  wake = std::make_shared<WindowWake>();
  // The listener holds its own share of `wake`, so an event put after this object is gone still
  // rings a live one.
  events->set_listener([wake = wake] { wake->ring(); });
  art = options.art ? *options.art : art_folder();
  manifest = read_art_manifest(art);
  settings = load_settings();
  language = settings_language(settings);
  // owned_window_ is set only for a window made here, so the destructor leaves a caller's window
  // alone.
  window = options.window ? options.window : (owned_window_ = open_window());
  ui = std::make_unique<ui::FrontView>(kit_options(file_bytes(font_path(art, manifest)), clock));
  postcards = std::make_unique<Postcards>(art, art_scenes(manifest), clock);
  if (std::optional<fs::path> path = logo_path(art, manifest)) logo = load_art_image(*path);
  status_interval = options.status_interval;
  sample = {.time = clock(), .bytes = 0};
  fetch_news();
  start_update(options.repair);
}

Launcher::~Launcher() {
  // Only a loop that ended through a failure leaves a run going; it stops at
  // the engine's next test, and its files stay for the next run.
  if (worker_alive()) cancel->set();
  if (worker.joinable()) worker.join();
  // The game thread may put its events after the window library is gone.
  wake->silence();
  if (owned_window_) SDL_DestroyWindow(owned_window_);
}

int Launcher::run() {
  constexpr auto FRAME = std::chrono::nanoseconds(1'000'000'000 / 60);
  auto next = std::chrono::steady_clock::now();
  while (step()) {
    if (unseen_) {
      wait_unseen();
      next = std::chrono::steady_clock::now();
      continue;
    }
    // The deadline moves by a fixed 16,666,666 ns, so drawing time counts towards the frame: 5 ms
    // of work leaves a sleep of about 11.7 ms.
    next += FRAME;
    auto now = std::chrono::steady_clock::now();
    // A frame that ran late starts the next at once rather than rushing
    // several to catch up.
    if (next < now) next = now;
    std::this_thread::sleep_until(next);
  }
  save_settings();
  return 0;
}

bool Launcher::step() {
  SDL_Event event;
  while (SDL_PollEvent(&event)) handle(event);
  poll();
  double now = clock();
  if (now >= next_status) {
    // Counted from now rather than from the missed deadline, so a long sleep brings one check and
    // not a backlog.
    next_status = now + status_interval;
    check_server();
  }
  sample_speed(now);
  unseen_ = unseen();
  if (!unseen_) {
    draw();
    ++frames;
  }
  return running;
}

bool Launcher::unseen() {
  constexpr Uint32 GONE = SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED;
  if ((SDL_GetWindowFlags(window) & GONE) != 0) return true;
  const double now = clock();
  // Besides the half-second limit, a clock that reads earlier than the last question asks again;
  // otherwise the old answer would stay until the clock caught up.
  if (!cover_asked_ || now - *cover_asked_ >= 0.5 || now < *cover_asked_) {
    covered_ = covered(window);
    cover_asked_ = now;
  }
  return covered_;
}

// Sleeps until the window library has an event (input, the window shown,
// restored or uncovered, or a wake from another thread) or the next status
// check is due. Not every window system tells a window that it is no longer
// covered, so a covered window looks again four times a second.
void Launcher::wait_unseen() {
  double seconds = std::clamp(next_status - clock(), 0.0, status_interval);
  if (covered_ && (SDL_GetWindowFlags(window) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) == 0)
    seconds = std::min(seconds, 0.25);
  // The null pointer leaves the event in the queue for step() to handle. Rounding up turns 0.2 ms
  // into 1 ms, where 0 would make the loop spin until the check is due.
  SDL_WaitEventTimeout(nullptr, static_cast<int>(std::ceil(seconds * 1000)));
}

void Launcher::sample_speed(double now) {
  std::shared_ptr<Updater> run = updater.load();
  if (!run) return;
  double elapsed = now - sample.time;
  if (elapsed < 0.5) return;
  std::int64_t bytes = run->downloaded.load();
  double rate = static_cast<double>(bytes - sample.bytes) / elapsed;
  // Smooths the rate: a speed of 1000 and a new rate of 2000 give 1300. A speed of exactly 0 takes
  // the new rate whole, so the first figure does not climb slowly from nothing.
  speed = speed == 0.0 ? rate : speed * 0.7 + rate * 0.3;
  sample = {.time = now, .bytes = bytes};
}

bool Launcher::worker_alive() const {
  // A thread stays joinable after its work is done, so the shared flag tells whether it still
  // runs.
  return worker.joinable() && worker_running_->load();
}

void Launcher::start_update(bool repair) {
  if (worker_alive() || state == "running") return;
  // Assigning to a thread that is still joinable would end the program, so the finished one is
  // joined first.
  if (worker.joinable()) worker.join();
  // Successive runs share this flag, and a cancel left from the last one would stop the new run.
  cancel->clear();
  state = "checking";
  message.clear();
  progress = {};
  // `.updater` points into this object, so the worker must be joined before the launcher goes.
  UpdateWorkerSetup setup{
      .folder = folder,
      .repair = repair,
      .launcher_root = launcher_root,
      .make_updater = make_updater,
      .launcher_check = launcher_check,
      .update = update,
      .events = events,
      .cancel = cancel,
      .updater = &updater,
  };
  // Set before the thread exists: set afterwards, it could overwrite the false of a worker that
  // ended quickly.
  worker_running_->store(true);
  worker = std::thread([setup, alive = worker_running_] {
    platform::name_this_thread("client-updater");
    run_update_worker(setup);
    alive->store(false);
  });
}

// "error" is accepted for the player who chooses to play anyway. Setting "running" at once turns
// away a second click and any new update run.
void Launcher::play() {
  if ((state != "ready" && state != "error") || !playable()) return;
  state = "running";
  message.clear();
  GameSetup setup{.folder = folder, .game_args = game_args, .popen = popen, .events = events};
  std::thread([setup] {
    platform::name_this_thread("game");
    run_game(setup);
  }).detach();
}

Json Launcher::installed() const {
  std::optional<std::string> bytes = file_bytes(folder / ".kvx-update" / "installed.json");
  if (!bytes) return Json::object();
  try {
    Json value = parse_json_text(*bytes);
    return value.is_object() ? value : Json::object();
  } catch (...) {
    return Json::object();
  }
}

bool Launcher::playable() const {
  std::error_code ignored;
  return fs::is_regular_file(folder / GAME, ignored);
}

std::string Launcher::t(std::string_view key, const Fields& fields) const {
  // Qualified because the member of the same name hides the free function.
  return gui::t(language, key, fields);
}

Json Launcher::load_settings() const {
  return gui::load_settings(settings_path());
}

void Launcher::save_settings() const {
  gui::save_settings(settings_path(), settings, language);
}

}  // namespace pallion::launcher::gui
