#include "launcher/gui/server_requests.hpp"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace pallion::launcher::gui {
namespace {

struct Running {
  std::mutex mutex;
  std::condition_variable none_left;
  int count = 0;
};

// Never destroyed: a request may end after the program's static objects
// are gone, and it still counts itself out here.
Running& running() {
  static Running* const state = new Running;
  return *state;
}

}  // namespace

void start_server_request(std::function<void()> request) {
  Running& state = running();
  {
    std::lock_guard guard(state.mutex);
    ++state.count;
  }
  std::thread([&state, request = std::move(request)] {
    request();
    std::lock_guard guard(state.mutex);
    if (--state.count == 0) state.none_left.notify_all();
  }).detach();
}

bool wait_for_server_requests(std::chrono::milliseconds longest) {
  Running& state = running();
  std::unique_lock lock(state.mutex);
  return state.none_left.wait_for(lock, longest, [&] { return state.count == 0; });
}

}  // namespace pallion::launcher::gui
