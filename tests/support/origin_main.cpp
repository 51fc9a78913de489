// pallion-test-origin: the test origin as a program of its own, for tests
// that start their servers from a shell. It prints "port=N ca=PATH" once it
// listens and serves until SIGTERM or SIGINT, or until its standard input
// closes when that input is a pipe (so a parent that dies takes it along).

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/origin.hpp"
#include "support/standard_input.hpp"

namespace {

using pallion::testbench::Certificates;
using pallion::testbench::Origin;
using pallion::testbench::ServerCert;

constexpr const char* USAGE =
    "usage: pallion-test-origin --root DIR [--port N] [--plain]\n"
    "                           [--cert good|expired|wrong-host|unknown-ca] [--ca-out FILE]\n";

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Arguments {
  Origin::Options options;
  std::filesystem::path ca_out;
};

ServerCert read_cert(const std::string& name) {
  if (name == "good") return ServerCert::GOOD;
  if (name == "expired") return ServerCert::EXPIRED;
  if (name == "wrong-host") return ServerCert::WRONG_HOST;
  if (name == "unknown-ca") return ServerCert::UNKNOWN_CA;
  throw UsageError("unknown certificate kind: " + name);
}

std::uint16_t read_port(const std::string& text) {
  std::size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(text, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != text.size() || text.empty() || value > 65535) throw UsageError("bad port: " + text);
  return static_cast<std::uint16_t>(value);
}

Arguments parse(int argc, char** argv) {
  Arguments parsed;
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw UsageError(name + " needs a value");
      return argv[++i];
    };
    if (name == "--root")
      parsed.options.root = value();
    else if (name == "--port")
      parsed.options.port = read_port(value());
    else if (name == "--plain")
      parsed.options.tls = false;
    else if (name == "--cert")
      parsed.options.cert = read_cert(value());
    else if (name == "--ca-out")
      parsed.ca_out = value();
    else
      throw UsageError("unknown argument: " + name);
  }
  if (parsed.options.root.empty()) throw UsageError("--root is required");
  if (!std::filesystem::is_directory(parsed.options.root))
    throw UsageError("not a folder: " + parsed.options.root.string());
  return parsed;
}

// Waits for SIGINT or SIGTERM. Made before the port line is printed, so that
// a parent that signals as soon as it reads the line is always heard.
class EndSignal {
 public:
  EndSignal() : signals_(io_, SIGINT, SIGTERM) {
    signals_.async_wait([this](const boost::system::error_code&, int) { io_.stop(); });
  }

  void wait() {
    if (pallion::testbench::stdin_is_pipe()) {
      // The reader blocks in a read that nothing can interrupt portably, so
      // it is left behind; it ends the wait through the same signal path.
      std::thread([] {
        std::cin.ignore(std::numeric_limits<std::streamsize>::max());
        std::raise(SIGTERM);
      }).detach();
    }
    io_.run();
  }

 private:
  boost::asio::io_context io_;
  boost::asio::signal_set signals_;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    Arguments arguments = parse(argc, argv);
    EndSignal end;
    Origin origin(arguments.options);
    std::filesystem::path ca = Certificates::shared().ca_pem;
    if (!arguments.ca_out.empty()) {
      std::filesystem::copy_file(ca, arguments.ca_out,
                                 std::filesystem::copy_options::overwrite_existing);
      ca = arguments.ca_out;
    }
    std::cout << "port=" << origin.port() << " ca=" << ca.string() << std::endl;
    end.wait();
    return 0;
  } catch (const UsageError& failure) {
    std::cerr << "pallion-test-origin: " << failure.what() << "\n" << USAGE;
    return 2;
  } catch (const std::exception& failure) {
    std::cerr << "pallion-test-origin: " << failure.what() << "\n";
    return 1;
  }
}
