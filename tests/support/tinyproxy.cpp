/*
 * Runs a tinyproxy process on a free local port for the life of a Tinyproxy object. The
 * constructor writes a configuration into the object's folder, starts the program and polls until
 * the port answers or the process ends. The log is read back from the file that the configuration
 * names.
 */
#include "support/tinyproxy.hpp"

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/process.hpp"
#include "support/durable_file.hpp"
#include "support/nginx_origin.hpp"
#include "support/test_files.hpp"

namespace pallion::testbench {

namespace fs = std::filesystem;

struct Tinyproxy::Process {
  platform::ChildProcess child;
};

namespace {

std::string config(const fs::path& folder, std::uint16_t port, const Tinyproxy::Options& o) {
  std::ostringstream c;
  c << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\n"
    << "LogFile \"" << (folder / "tinyproxy.log").string() << "\"\nLogLevel Connect\n"
    << "PidFile \"" << (folder / "tinyproxy.pid").string() << "\"\n"
    << "MaxClients 50\nAllow 127.0.0.1\nDisableViaHeader Yes\n";
  if (o.connect_port != 0) c << "ConnectPort " << o.connect_port << "\n";
  if (o.user) c << "BasicAuth " << *o.user << " " << o.password.value_or("") << "\n";
  return c.str();
}

}  // namespace

bool tinyproxy_available() {
  return nginx_available();
}

Tinyproxy::Tinyproxy(Options options) : port_(free_local_port()) {
  write_file(folder_.path() / "tinyproxy.conf", config(folder_.path(), port_, options));
  // With -d tinyproxy stays in the foreground, so the child started here is the proxy itself and
  // can be polled and stopped.
  platform::ProcessSpec spec{
      .program = "/usr/bin/tinyproxy",
      .args = {"-d", "-c", (folder_.path() / "tinyproxy.conf").string()},
      .output_file = folder_.path() / "tinyproxy.out",
  };
  process_ = std::make_unique<Process>(Process{platform::ChildProcess::start(spec)});
  // 400 rounds of 25 ms allow about ten seconds of sleeping. A process that ends early fails at
  // once, with its output in the message.
  for (int i = 0; i < 400 && !accepts_connections(port_); ++i) {
    if (process_->child.poll())
      throw std::runtime_error("tinyproxy did not start: " +
                               read_file_text(folder_.path() / "tinyproxy.out"));
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!accepts_connections(port_))
    throw std::runtime_error("tinyproxy does not accept connections");
}

Tinyproxy::~Tinyproxy() {
  // The process must have ended before folder_, which holds its files, is destroyed after this
  // body.
  process_->child.stop();
  process_->child.wait();
}

std::string Tinyproxy::url(const std::optional<std::string>& credentials) const {
  return "http://" + (credentials ? *credentials + "@" : std::string()) +
         "127.0.0.1:" + std::to_string(port_);
}

std::string Tinyproxy::log() const {
  return read_file_text(folder_.path() / "tinyproxy.log");
}

}  // namespace pallion::testbench
