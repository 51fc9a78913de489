#include "launcher/gui/run_gui.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>

#include "launcher/gui/game_server.hpp"
#include "launcher/gui/launcher.hpp"
#include "launcher/gui/server_requests.hpp"

namespace pallion::launcher::gui {
namespace {

// Twice the longer of the status and news requests' own time-outs.
constexpr std::chrono::milliseconds REQUESTS_AT_THE_END =
    2 * std::max(HEALTH_TIMEOUT, NEWS_TIMEOUT);

// Where no display answers, the window library falls back to drivers that
// draw into memory alone. A window there is never seen, so nobody could ever
// press Play or close it: the start would never end.
bool shows_nothing(std::string_view driver) {
  return driver == "offscreen" || driver == "dummy" || driver == "evdev";
}

// The window library for one run of the window; shut down in reverse order
// when it goes out of scope, also when the window fails.
class WindowLibrary {
 public:
  WindowLibrary() {
    // The kit draws every pixel in software. A GPU-backed window surface would
    // only copy them, and where no GPU driver is at hand SDL backs it with a
    // software OpenGL stack that costs about 100 MiB of memory.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
      throw std::runtime_error(std::string("the window library cannot start: ") + SDL_GetError());
    if (const char* driver = SDL_GetCurrentVideoDriver(); !driver || shows_nothing(driver)) {
      SDL_Quit();
      throw std::runtime_error("the window library cannot start: no display to show the window on");
    }
    if (TTF_Init() != 0) {
      std::string reason = TTF_GetError();
      SDL_Quit();
      throw std::runtime_error("the text library cannot start: " + reason);
    }
    IMG_Init(IMG_INIT_PNG);
  }
  ~WindowLibrary() {
    IMG_Quit();
    TTF_Quit();
    SDL_Quit();
  }
  WindowLibrary(const WindowLibrary&) = delete;
  WindowLibrary& operator=(const WindowLibrary&) = delete;
};

}  // namespace

int run_gui(const std::filesystem::path& folder, bool repair,
            const std::vector<std::string>& game_args, const std::vector<std::string>& argv,
            bool skip_launcher_update, std::int64_t rate_limit) {
  WindowLibrary library;
  int code = 0;
  {
    Launcher launcher(folder, {.repair = repair,
                               .game_args = game_args,
                               .argv = argv,
                               .skip_launcher_update = skip_launcher_update,
                               .rate_limit = rate_limit});
    code = launcher.run();
  }
  // The window is gone; a request still on its way ends within its own
  // time-out, and the bound only guards against one that would not.
  wait_for_server_requests(REQUESTS_AT_THE_END);
  return code;
}

}  // namespace pallion::launcher::gui
