/*
 * Runs the origin program as a separate process and judges it from outside, by its printed line,
 * its answers over the network and its exit code. The fixture gives each test a fresh folder
 * holding one ten-byte file to serve. The serving test sends the program's output to a file and
 * polls it, since the port is known only once the program has printed it. The other tests run the
 * program to its end and inspect the collected output.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/process.hpp"
#include "support/durable_file.hpp"
#include "support/http_probe.hpp"
#include "support/run_process.hpp"
#include "support/temp_folder.hpp"
#include "support/test_platform.hpp"

namespace pallion::testbench {
namespace {

const std::filesystem::path PROGRAM = PALLION_TEST_ORIGIN_PROGRAM;

// A file that does not exist yet reads as empty text, so polling may begin before the program has
// created its output.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program's first line, once it is there; empty when the program ended
// without printing one.
std::string wait_for_line(platform::ChildProcess& child, const std::filesystem::path& out) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // The whole file is read again each round, and nothing is returned before the newline, so a
    // half-written line is never taken for the port line.
    std::string text = read_text(out);
    // A Windows program's text output ends its lines with CR LF.
    if (auto end = text.find('\n'); end != std::string::npos)
      return text.substr(0, end - (end > 0 && text[end - 1] == '\r'));
    if (child.poll()) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Running out of time gives an empty line as well, which read_port_line rejects.
  return {};
}

struct PortLine {
  std::uint16_t port = 0;
  std::string ca;
};

// Reads "port=N ca=PATH"; nothing for a line of another form.
std::optional<PortLine> read_port_line(const std::string& line) {
  const std::string port_key = "port=", ca_key = " ca=";
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  if (line.rfind(port_key, 0) != 0) return std::nullopt;
  std::size_t ca_at = line.find(ca_key);
  if (ca_at == std::string::npos || ca_at + ca_key.size() == line.size()) return std::nullopt;
  std::string digits = line.substr(port_key.size(), ca_at - port_key.size());
  // Five digits at most keep stoi from overflowing; a value such as 99999 passes here and is
  // refused by the range test below.
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  int port = std::stoi(digits);
  // Port 0 is refused because the program must print the port it really got, not the request for a
  // free one.
  if (port <= 0 || port > 65535) return std::nullopt;
  return PortLine{static_cast<std::uint16_t>(port), line.substr(ca_at + ca_key.size())};
}

class OriginProgramTest : public ::testing::Test {
 protected:
  OriginProgramTest() {
    // The served folder is a subfolder, so the output and certificate files that tests write
    // beside it are not served.
    std::filesystem::create_directory(root());
    write_file(root() / "digits.bin", "0123456789");
  }
  std::filesystem::path root() const { return folder_.path() / "root"; }
  TempFolder folder_;
};

TEST_F(OriginProgramTest, Program_PrintsPortAndServesUntilTerminated) {
  auto out = folder_.path() / "out.txt";
  auto ca = folder_.path() / "ca.pem";
  auto child = platform::ChildProcess::start(
      {.program = PROGRAM,
       .args = {"--root", root().string(), "--cert", "good", "--ca-out", ca.string()},
       .working_folder = std::nullopt,
       .output_file = out});
  std::string line = wait_for_line(child, out);
  auto printed = read_port_line(line);
  // Must be an ASSERT, since the lines below dereference the result.
  ASSERT_TRUE(printed) << line;
  EXPECT_EQ(printed->ca, ca.string());
  // The probe gets the copy written by --ca-out rather than the original, so the copied file is
  // exercised along with the server.
  HttpProbe probe({.port = printed->port, .ca_file = ca});
  ProbeAnswer answer = probe.send("GET", "/digits.bin", {{"Host", "127.0.0.1"}});
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.body, "0123456789");
  child.stop();
  // SIGTERM ends it cleanly; Windows has no such request, and a stop there
  // terminates the program with 1.
  EXPECT_EQ(child.wait(), testbench::windows_test_program() ? 1 : 0);
}

TEST_F(OriginProgramTest, Program_EndsWhenPipedInputCloses) {
  // Nothing here signals the program, so it has to end by itself when its piped input closes. It
  // does so by raising SIGTERM, which its own handler turns into exit code 0.
  ProcessResult result = run_process({PROGRAM.string(), "--root", root().string(), "--plain"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ASSERT_FALSE(result.out.empty());
  EXPECT_EQ(result.out.back(), '\n');
  // The newline is taken off first, because read_port_line expects a bare line and would count it
  // as part of the path.
  EXPECT_TRUE(read_port_line(result.out.substr(0, result.out.size() - 1))) << result.out;
}

TEST_F(OriginProgramTest, Program_RefusesBadArguments) {
  // In order: no root, a root that is not there, an unknown certificate kind, a port above 65535,
  // an option without its value and an unknown option.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--root", (folder_.path() / "missing").string()},
      {"--root", root().string(), "--cert", "self-signed"},
      {"--root", root().string(), "--port", "70000"},
      {"--root", root().string(), "--port"},
      {"--root", root().string(), "--verbose"},
  };
  for (const auto& arguments : cases) {
    std::vector<std::string> command{PROGRAM.string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    ProcessResult result = run_process(command);
    SCOPED_TRACE(result.err);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_NE(result.err.find("usage: pallion-test-origin"), std::string::npos);
    // Arguments are checked before the server starts, so no port line may appear.
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
}  // namespace pallion::testbench
