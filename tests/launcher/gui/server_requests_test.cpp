#include "launcher/gui/server_requests.hpp"

#include <gtest/gtest.h>

#include <future>

namespace pallion::launcher::gui {
namespace {

// The program's end waits for a request that is still on its way, and
// only for as long as it is.
TEST(ServerRequests, TheEndWaitsForARequestOnItsWayAndNoLonger) {
  std::promise<void> answer;
  std::shared_future<void> answered = answer.get_future().share();
  std::promise<void> started;
  start_server_request([answered, &started] {
    started.set_value();
    answered.wait();
  });
  started.get_future().wait();
  EXPECT_FALSE(wait_for_server_requests(std::chrono::milliseconds(20)))
      << "the request is still waiting for its answer";
  answer.set_value();
  EXPECT_TRUE(wait_for_server_requests(std::chrono::minutes(1)));
  EXPECT_TRUE(wait_for_server_requests(std::chrono::milliseconds(0))) << "none left";
}

}  // namespace
}  // namespace pallion::launcher::gui
