#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/updater.hpp"
#include "launcher/gui/clock.hpp"
#include "launcher/gui/launcher_events.hpp"
#include "launcher/gui/self_update.hpp"
#include "launcher/gui/shared_value.hpp"
#include "launcher/gui/strings.hpp"
#include "launcher/gui/window_wake.hpp"
#include "platform/process.hpp"
#include "support/cancel_flag.hpp"
#include "support/json_text.hpp"
#include "ui/colour.hpp"
#include "ui/front_view.hpp"
#include "ui/image.hpp"
#include "ui/rect.hpp"

// The launcher window's controller: it owns the borderless window, the glass
// kit, the postcard backdrop, one update worker at a time, the game process
// and the background requests for news and server status. It keeps one of
// five states ("checking", "updating", "ready", "error", "running"), turns
// the worker's and the game's events into state changes, turns clicks and
// keys into actions, and draws a full frame 60 times a second while the
// window can be seen. Minimised, hidden (while the game runs) or covered by
// other windows, it draws nothing and sleeps until the window library or
// another thread has something for it, so that it takes no time from the
// game.
//
// Threads: every operation runs on the window thread (the one that built the
// Launcher), except where a field says otherwise. The update worker
// ("client-updater") writes `updater` and puts events; the game thread
// ("game") puts events; the "server-status" and "launcher-news" threads each
// replace one SharedValue. The destructor waits for the update worker (a run
// is never abandoned half-way); the other threads are not waited for and hold
// what they touch by shared pointer.
namespace pallion::launcher::gui {

class Postcards;

// Starts a program and gives a function that waits for its exit code. Fails
// with std::system_error when the program cannot be started.
using WaitForExit = std::function<int()>;
using ProcessStarter = std::function<WaitForExit(const platform::ProcessSpec&)>;

// Gives the Updater of one run for the install folder, the progress callback
// and the cancel flag. May fail with an UpdateError or anything else.
using UpdaterFactory = std::function<std::shared_ptr<Updater>(const std::filesystem::path&,
                                                              ProgressCallback, CancelFlagPtr)>;

// The game update of one run: (updater, repair, verified head or nothing)
// gives {"version", "changed", "downloaded"}.
using UpdateRunner = std::function<Json(Updater&, bool, const std::optional<Json>&)>;

using LauncherChecker =
    std::function<LauncherCheck(Updater&, const std::filesystem::path& launcher_root)>;
using HandOver =
    std::function<void(const std::filesystem::path& stage, const std::vector<std::string>& argv)>;

// The controller's settings. The command line gives only the first group;
// the rest exist so that the controller can run against substitutes.
struct LauncherOptions {
  bool repair = false;
  std::vector<std::string> game_args;
  std::vector<std::string> argv;
  bool skip_launcher_update = false;
  std::int64_t rate_limit = 0;  // download bytes a second; 0 for none

  UpdaterFactory updater;  // default: a real Updater with the built-in origin and rate_limit
  ProcessStarter popen;    // default: platform::ChildProcess
  Clock clock;             // default: monotonic_seconds
  // A window made (and kept alive) by the caller; none: open_window.
  SDL_Window* window = nullptr;
  std::optional<std::filesystem::path> art;  // none: art_folder()
  double status_interval = 30.0;
  // The running launcher's folder, or nothing outside an installed launcher.
  std::function<std::optional<std::filesystem::path>()> launcher_root = launcher_root_of_this_run;
  LauncherChecker launcher_check = check_launcher;
  HandOver hand_over = hand_over_to_stage;
  UpdateRunner update;  // default: the engine's update run
  // Whether other windows cover the whole window; default: the window
  // system's stacking order (platform::window_covered).
  std::function<bool(SDL_Window*)> covered;
};

// What the status bar shows for the controller's state.
struct StatusRecord {
  std::string title;
  std::string detail;
  std::optional<double> fraction;  // nothing: progress without a known end
  ui::Rgb colour;
};

// The last progress report of the current run.
struct Progress {
  std::string label;
  std::int64_t done = 0;
  std::int64_t total = 0;
  // The serial phase's row that the report is about; none outside it.
  std::optional<std::int64_t> row;
};

// The last sample of the run's byte count, for the speed.
struct SpeedSample {
  double time = 0.0;
  std::int64_t bytes = 0;
};

class Launcher {
 public:
  // The window library's video subsystem and SDL_ttf must be initialised.
  // Builds in this order: settings and art, window, kit and backdrop and
  // logo, the remaining fields, the news request, the first run.
  Launcher(std::filesystem::path folder, LauncherOptions options = {});
  // Cancels a run that is still going and waits for its worker to end.
  ~Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // The frame loop; saves the settings when it ends and gives 0.
  int run();
  // One frame: input, events, status schedule, speed, drawing (only while
  // the window can be seen). Gives whether the loop goes on.
  bool step();
  // Whether nobody can see the window: hidden, minimised or covered. The
  // cover is asked of the window system at most twice a second.
  bool unseen();
  void handle(const SDL_Event& event);
  void poll();
  void draw();
  void action(std::string_view key);
  void primary();
  void close();
  void start_update(bool repair = false);
  void play();
  void open_folder();
  void flash();

  // installed.json of the work folder, read at every call; an empty object
  // when it is missing or unreadable.
  Json installed() const;
  // Whether the game executable exists as a regular file.
  bool playable() const;

  // Strings and settings.
  std::string t(std::string_view key, const Fields& fields = {}) const;
  Json load_settings() const;
  void save_settings() const;
  SDL_Window* open_window();

  // News and server status.
  void check_server();
  void fetch_news();
  Json news() const;
  std::string local(const Json& value) const;
  void draw_news(SDL_Surface* canvas, int w, int h);
  void draw_server(SDL_Surface* canvas, int w, int h);

  // Status bar.
  StatusRecord status_text() const;
  void draw_bar(SDL_Surface* canvas, int w, int h);

  // Whether the current update worker is still running.
  bool worker_alive() const;

  const std::filesystem::path folder;
  const std::vector<std::string> game_args;
  const UpdaterFactory make_updater;
  const ProcessStarter popen;
  const Clock clock;
  const std::vector<std::string> argv;
  const std::optional<std::filesystem::path> launcher_root;
  const LauncherChecker launcher_check;
  const HandOver hand_over;
  const UpdateRunner update;
  const std::function<bool(SDL_Window*)> covered;

  std::filesystem::path art;
  Json manifest;
  Json settings;
  std::string language;
  SDL_Window* window = nullptr;
  std::unique_ptr<ui::FrontView> ui;
  std::unique_ptr<Postcards> postcards;
  ui::Image logo;  // null: no logo

  // Shared with the worker and game threads, which may outlive a frame.
  std::shared_ptr<LauncherQueue> events = std::make_shared<LauncherQueue>();
  // Rung by every event put, to end the window thread's idle wait.
  std::shared_ptr<WindowWake> wake;
  CancelFlagPtr cancel = std::make_shared<CancelFlag>();
  // The current (or last) run's Updater; replaced by the worker.
  std::atomic<std::shared_ptr<Updater>> updater;
  std::thread worker;

  std::string state = "checking";
  std::string message;
  Json result = Json::object();
  std::optional<Json> head;
  Progress progress;
  // "unknown", "online" or "offline"; replaced by the status thread.
  SharedValue<std::string> server{std::string("unknown")};
  double status_interval = 30.0;
  double next_status = 0.0;
  bool closing = false;
  std::optional<ui::Point> drag;
  bool running = true;
  double speed = 0.0;
  SpeedSample sample;
  // The game server's news items; null until the news thread finds some.
  SharedValue<Json> server_news;
  // Frames drawn so far: none while nobody can see the window.
  std::uint64_t frames = 0;

 private:
  void draw_title_bar(int w);
  void handle_event(const LauncherEvent& event);
  void on_ready(const ReadyEvent& event);
  void on_exited(const ExitedEvent& event);
  void run_ended();
  void sample_speed(double now);
  void wait_unseen();

  SDL_Window* owned_window_ = nullptr;
  // The logo at the width of the last frame; rescaled only when that changes.
  ui::Image logo_scaled_;
  std::shared_ptr<std::atomic<bool>> worker_running_ = std::make_shared<std::atomic<bool>>(false);
  // The last answer of `covered` and when it was asked.
  bool covered_ = false;
  std::optional<double> cover_asked_;
  bool unseen_ = false;
};

}  // namespace pallion::launcher::gui
