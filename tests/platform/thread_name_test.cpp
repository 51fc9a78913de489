/*
 * Names a thread and looks it up from outside. Two promises keep the worker alive between naming
 * itself and ending; done must be set before join, or join would wait forever.
 */
#include "platform/thread_name.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "support/thread_names.hpp"

namespace pallion::platform {
namespace {

TEST(ThreadName, ANamedThreadShowsItsNameWhileItRuns) {
  std::promise<void> named, done;
  std::thread worker([&] {
    name_this_thread("named-worker");
    named.set_value();
    done.get_future().wait();
  });
  named.get_future().wait();
  EXPECT_TRUE(testbench::thread_named("named-worker"));
  EXPECT_FALSE(testbench::thread_named("nobody-has-it"));
  done.set_value();
  worker.join();
}

}  // namespace
}  // namespace pallion::platform
