#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/process.hpp"
#include "support/temp_folder.hpp"
#include "support/test_files.hpp"

namespace pallion::platform {
namespace {

namespace fs = std::filesystem;

TEST(ChildProcess, InheritsOnlyTheStandardStreams) {
  TempFolder dir;
  // Opened without close-on-exec, as a library's socket or file may be, and
  // numbered above what the shell opens for itself.
  const int opened = ::open(dir.path().c_str(), O_RDONLY);
  ASSERT_GE(opened, 0);
  const int ours = ::fcntl(opened, F_DUPFD, 200);
  ::close(opened);
  ASSERT_GE(ours, 200);
  fs::path script = dir.path() / "fds.sh";
  testbench::write_file_bytes(script, "#!/bin/sh\nls /proc/$$/fd > \"$1\"\n");
  make_startable(script);
  for (bool detached : {false, true}) {
    SCOPED_TRACE(detached);
    const fs::path listed = dir.path() / "fds";
    ChildProcess::start({.program = script, .args = {listed.string()}, .detached = detached})
        .wait();
    // One descriptor number a line; the shell's own (its streams and the
    // script it reads) are not ours.
    const std::string numbers = "\n" + testbench::read_file_text(listed);
    EXPECT_EQ(numbers.find("\n" + std::to_string(ours) + "\n"), std::string::npos)
        << "descriptor " << ours << " passed to the child:" << numbers;
  }
  ::close(ours);
}

}  // namespace
}  // namespace pallion::platform
