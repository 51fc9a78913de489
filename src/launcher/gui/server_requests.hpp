#pragma once

#include <chrono>
#include <functional>

// The game server's status and news requests run on threads that nobody
// waits for while the window is open: a slow server must never hold up the
// window. They use the TLS library, whose process-wide state goes with the
// program's static objects, so the program waits for them (within their
// own time-outs) before it ends instead of ending under them.
namespace pallion::launcher::gui {

// Runs `request` on a thread of its own, counted until it returns.
void start_server_request(std::function<void()> request);

// Waits until no request runs; false when `longest` passed first.
bool wait_for_server_requests(std::chrono::milliseconds longest);

}  // namespace pallion::launcher::gui
