/*
 * Runs a real nginx as a child process. The constructor writes a configuration and an empty access
 * log into the temporary folder prefix_, starts the program and returns once the port accepts
 * connections. From then on the access log is the record of the traffic: served() parses it afresh
 * on each call, bytes_served() adds up what served() returns, and clear_log() empties it.
 */
#include "support/nginx_origin.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/process.hpp"
#include "support/durable_file.hpp"
#include "support/origin.hpp"

namespace pallion::testbench {

namespace fs = std::filesystem;

// Defined here because the header only declares it, so users of NginxOrigin need not include
// platform/process.hpp.
struct NginxOrigin::Process {
  platform::ChildProcess child;
};

bool nginx_available() {
  return true;
}

namespace {

std::string config(const fs::path& prefix, std::uint16_t port, const NginxOrigin::Options& o) {
  const Certificates& certs = Certificates::shared();
  std::ostringstream c;
  // In the foreground and without a master, the started child is itself the process that serves,
  // so stopping it ends nginx.
  c << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
    << "error_log " << (prefix / "error.log").string() << " warn;\n"
    << "pid " << (prefix / "nginx.pid").string() << ";\n"
    << "events { worker_connections 512; }\n"
    << "http {\n"
    << "  log_format pallion '$request_method $request_uri $status $body_bytes_sent "
       "\"$http_range\"';\n"
    << "  access_log " << (prefix / "access.log").string() << " pallion;\n"
    << "  default_type application/octet-stream;\n"
    << "  keepalive_requests 100000;\n";
  // Kept under the prefix because nginx's built-in places for these may not be writable for an
  // ordinary user.
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    c << "  " << temp << "_temp_path " << (prefix / temp).string() << ";\n";
  c << "  server {\n";
  if (o.plain_http) {
    c << "    listen 127.0.0.1:" << port << ";\n";
  } else {
    c << "    listen 127.0.0.1:" << port << " ssl;\n"
      << "    ssl_certificate " << certs.good.cert_pem.string() << ";\n"
      << "    ssl_certificate_key " << certs.good.key_pem.string() << ";\n";
  }
  // As players' hosts should: the publisher's gzip copy of a document goes
  // out in its place to a client that accepts gzip.
  c << "    location /updates/ { alias " << o.origin_dir.string()
    << "/; gzip_static on; gzip_vary on; }\n";
  // root appends the whole URI to the folder, while alias above replaces the /updates/ prefix:
  // /updates/a.json is read from origin_dir/a.json.
  if (!o.site_dir.empty()) c << "    location / { root " << o.site_dir.string() << "; }\n";
  c << "  }\n}\n";
  return c.str();
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

NginxOrigin::NginxOrigin(Options options) : plain_http_(options.plain_http) {
  port_ = options.port ? options.port : free_local_port();
  write_file(prefix_.path() / "nginx.conf", config(prefix_.path(), port_, options));
  write_file(prefix_.path() / "access.log", "");
  platform::ProcessSpec spec{
      .program = "/usr/sbin/nginx",
      .args = {"-p", prefix_.path().string(), "-c", (prefix_.path() / "nginx.conf").string(), "-e",
               (prefix_.path() / "error.log").string()},
      .output_file = prefix_.path() / "nginx.out",
  };
  process_ = std::make_unique<Process>(Process{platform::ChildProcess::start(spec)});
  // Up to 200 tries with 25 ms between them, about 5 seconds of sleeping; a child that has already
  // ended stops the wait early and its error log goes into the exception.
  for (int i = 0; i < 200 && !accepts_connections(port_); ++i) {
    if (process_->child.poll())
      throw std::runtime_error("nginx did not start: " + read_all(prefix_.path() / "error.log"));
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  if (!accepts_connections(port_)) throw std::runtime_error("nginx does not accept connections");
}

NginxOrigin::~NginxOrigin() {
  // Waits here so that prefix_ is destroyed only after nginx has ended.
  process_->child.stop();
  process_->child.wait();
}

std::string NginxOrigin::host() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::string NginxOrigin::url(const std::string& target) const {
  return (plain_http_ ? "http://" : "https://") + host() + target;
}

std::vector<ServedRequest> NginxOrigin::served() const {
  std::vector<ServedRequest> out;
  std::istringstream log(read_all(prefix_.path() / "access.log"));
  std::string line;
  while (std::getline(log, line)) {
    std::istringstream words(line);
    ServedRequest r;
    words >> r.method >> r.uri >> r.status >> r.body_bytes;
    std::getline(words >> std::ws, r.range);
    // Strips the quotes the log format puts around the range: "bytes=0-99" is 12 characters with
    // them, and substr(1, 10) leaves bytes=0-99. A request without the header leaves a bare dash.
    if (r.range.size() >= 2) r.range = r.range.substr(1, r.range.size() - 2);
    out.push_back(r);
  }
  return out;
}

std::uint64_t NginxOrigin::bytes_served() const {
  std::uint64_t total = 0;
  for (const auto& r : served()) total += r.body_bytes;
  return total;
}

void NginxOrigin::clear_log() const {
  write_file(prefix_.path() / "access.log", "");
}

}  // namespace pallion::testbench
