#include "support/origin.hpp"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <chrono>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

#include "support/origin_answer.hpp"
#include "support/origin_request.hpp"

namespace pallion::testbench {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::awaitable;
using asio::use_awaitable;
using tcp = asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

constexpr std::size_t PIECE = 65536;

const Certificates::Pair& pick(ServerCert cert) {
  const Certificates& made = Certificates::shared();
  switch (cert) {
    case ServerCert::EXPIRED:
      return made.expired;
    case ServerCert::WRONG_HOST:
      return made.wrong_host;
    case ServerCert::UNKNOWN_CA:
      return made.unknown_ca;
    case ServerCert::WEAK_KEY:
      return made.weak_key;
    case ServerCert::GOOD:
      break;
  }
  return made.good;
}

std::chrono::steady_clock::duration seconds(double value) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(value));
}

// Connection failures are the normal end of a connection here (clients go
// away, handshakes are refused on purpose); anything else is a fault of the
// origin itself and is shown rather than swallowed.
void report(std::exception_ptr failure) {
  if (!failure) return;
  try {
    std::rethrow_exception(failure);
  } catch (const boost::system::system_error&) {
  } catch (const std::exception& other) {
    std::cerr << "test origin: " << other.what() << std::endl;
  }
}

// Reads one request and keeps its header lines as they came, in order and
// with their names as written. (Beast's own field container groups fields of
// the same name together, which would hide the order a client used.) A
// request body is read and dropped.
class RecordingParser : public http::basic_parser<true> {
  using ErrorCode = boost::system::error_code;
  using Text = beast::string_view;

 public:
  std::string method, target;
  std::vector<std::pair<std::string, std::string>> headers;

  std::optional<std::string> first(std::string_view name) const {
    for (const auto& [present, value] : headers)
      if (beast::iequals(present, Text(name.data(), name.size()))) return value;
    return std::nullopt;
  }

 private:
  void on_request_impl(http::verb, Text method_text, Text target_text, int, ErrorCode&) override {
    method = std::string(method_text);
    target = std::string(target_text);
  }
  void on_response_impl(int, Text, int, ErrorCode&) override {}
  void on_field_impl(http::field, Text name, Text value, ErrorCode&) override {
    headers.emplace_back(std::string(name), std::string(value));
  }
  void on_header_impl(ErrorCode&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, ErrorCode&) override {}
  std::size_t on_body_impl(Text body, ErrorCode&) override { return body.size(); }
  void on_chunk_header_impl(std::uint64_t, Text, ErrorCode&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, Text body, ErrorCode&) override {
    return body.size();
  }
  void on_finish_impl(ErrorCode&) override {}
};

// One open connection, as the stop code sees it.
struct Live {
  beast::tcp_stream* tcp;
  asio::steady_timer timer;
};

}  // namespace

// The server. Its io_context runs on one thread of its own, so every
// coroutine and every member marked "io thread" below is touched by that
// thread alone; the fault table, the gzip set and the log are shared with the
// test's threads under `mutex_`.
class OriginServer {
 public:
  explicit OriginServer(Origin::Options options) : options_(std::move(options)) {
    if (options_.tls) {
      tls_.emplace(asio::ssl::context::tls_server);
      // The server must be able to offer a key that a client refuses; a
      // library built to refuse it would not even load it.
      if (options_.cert == ServerCert::WEAK_KEY)
        SSL_CTX_set_security_level(tls_->native_handle(), 0);
      const auto& pair = pick(options_.cert);
      tls_->use_certificate_chain_file(pair.cert_pem.string());
      tls_->use_private_key_file(pair.key_pem.string(), asio::ssl::context::pem);
    }
    tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), options_.port);
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    asio::co_spawn(io_, accept_loop(), report);
    thread_ = std::thread([this] { run(); });
  }

  // Cancels every wait and closes every socket on the io thread, then waits
  // for that thread: no stall or drip is waited out.
  ~OriginServer() {
    asio::post(io_, [this] { stop_everything(); });
    thread_.join();
  }

  std::uint16_t port() const { return port_; }
  bool tls() const { return options_.tls; }

  void set_fault(const std::string& target, Fault fault) {
    std::lock_guard guard(mutex_);
    faults_[target] = std::move(fault);
  }
  void clear_faults() {
    std::lock_guard guard(mutex_);
    faults_.clear();
  }
  void set_gzip(const std::string& target) {
    std::lock_guard guard(mutex_);
    gzip_.insert(target);
  }
  std::vector<RequestRecord> requests() const {
    std::lock_guard guard(mutex_);
    return log_;
  }
  void clear_requests() {
    std::lock_guard guard(mutex_);
    log_.clear();
  }
  int connections_accepted() const { return accepted_.load(); }

 private:
  void run() {
    try {
      io_.run();
    } catch (...) {
      report(std::current_exception());
    }
  }

  // io thread.
  void stop_everything() {
    stopping_ = true;
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    for (Live* live : live_) {
      live->timer.cancel();
      live->tcp->close();
    }
  }

  awaitable<void> accept_loop() {
    while (!stopping_) {
      tcp::socket socket = co_await acceptor_.async_accept(use_awaitable);
      int number = ++accepted_;
      if (options_.tls)
        asio::co_spawn(io_, serve_tls(std::move(socket), number), report);
      else
        asio::co_spawn(io_, serve_plain(std::move(socket), number), report);
    }
  }

  // Registers a connection for stop_everything for as long as it lives.
  struct LiveGuard {
    OriginServer& server;
    Live& live;
    LiveGuard(OriginServer& s, Live& l) : server(s), live(l) { server.live_.insert(&live); }
    ~LiveGuard() { server.live_.erase(&live); }
  };

  awaitable<void> serve_tls(tcp::socket socket, int number) {
    if (stopping_) co_return;
    TlsStream stream(std::move(socket), *tls_);
    Live live{&beast::get_lowest_layer(stream), asio::steady_timer(io_)};
    LiveGuard guard(*this, live);
    live.tcp->expires_after(std::chrono::seconds(30));
    co_await stream.async_handshake(asio::ssl::stream_base::server, use_awaitable);
    live.tcp->expires_never();
    co_await exchange(stream, live, number);
  }

  awaitable<void> serve_plain(tcp::socket socket, int number) {
    if (stopping_) co_return;
    beast::tcp_stream stream(std::move(socket));
    Live live{&stream, asio::steady_timer(io_)};
    LiveGuard guard(*this, live);
    co_await exchange(stream, live, number);
  }

  template <class Stream>
  awaitable<void> exchange(Stream& stream, Live& live, int number) {
    beast::flat_buffer buffer;
    while (!stopping_) {
      RecordingParser request;
      request.body_limit(1 << 20);
      co_await http::async_read(stream, buffer, request, use_awaitable);
      record(request, number);
      AnswerPlan plan = plan_answer(ask_for(request));
      if (!co_await answer(stream, live, plan)) co_return;
    }
  }

  void record(const RecordingParser& request, int number) {
    std::lock_guard guard(mutex_);
    log_.push_back({request.method, request.target, request.headers, number});
  }

  AnswerAsk ask_for(const RecordingParser& request) {
    AnswerAsk ask{.method = request.method,
                  .target = request.target,
                  .range = request.first("Range"),
                  .keep_alive = request.keep_alive(),
                  .root = options_.root,
                  .fault = take_fault(request.target),
                  .gzip = false};
    std::lock_guard guard(mutex_);
    ask.gzip = gzip_.count(ask.target) || gzip_.count(std::string(target_path_text(ask.target)));
    return ask;
  }

  // The fault for a target, counting one use of it.
  std::optional<Fault> take_fault(std::string_view target) {
    std::lock_guard guard(mutex_);
    auto found = faults_.find(std::string(target));
    if (found == faults_.end()) found = faults_.find(std::string(target_path_text(target)));
    if (found == faults_.end()) return std::nullopt;
    Fault fault = found->second;
    if (fault.times == 0) {  // set for no request at all
      faults_.erase(found);
      return std::nullopt;
    }
    if (fault.times > 0 && --found->second.times == 0) faults_.erase(found);
    return fault;
  }

  awaitable<void> pause(Live& live, double how_long) {
    live.timer.expires_after(seconds(how_long));
    co_await live.timer.async_wait(use_awaitable);
  }

  // Sends one answer; false when the connection has ended with it.
  template <class Stream>
  awaitable<bool> answer(Stream& stream, Live& live, const AnswerPlan& plan) {
    if (plan.stall_seconds > 0) co_await pause(live, plan.stall_seconds);
    co_await write_head(stream, plan);
    std::uint64_t limit = plan.body_length;
    if (plan.cut_after) limit = std::min<std::uint64_t>(limit, *plan.cut_after);
    if (plan.chunked)
      co_await write_chunked(stream, plan);
    else if (plan.endless)
      co_await write_endless(stream, live, plan);
    else
      co_await write_body(stream, live, plan, limit);
    if (plan.cut_after) {
      drop(live);
      co_return false;
    }
    if (plan.close_after) {
      co_await close_cleanly(stream, live);
      co_return false;
    }
    co_return true;
  }

  template <class Stream>
  awaitable<void> write_head(Stream& stream, const AnswerPlan& plan) {
    http::response<http::empty_body> head;
    head.version(11);
    head.result(static_cast<unsigned>(plan.status));
    if (http::int_to_status(static_cast<unsigned>(plan.status)) == http::status::unknown)
      head.reason("Scripted");
    for (const auto& [name, value] : plan.headers) head.insert(name, value);
    http::response_serializer<http::empty_body> serializer(head);
    co_await http::async_write_header(stream, serializer, use_awaitable);
  }

  template <class Stream>
  awaitable<void> write_body(Stream& stream, Live& live, const AnswerPlan& plan,
                             std::uint64_t limit) {
    std::uint64_t sent = 0;
    while (sent < limit && !stopping_) {
      bool drip = plan.drip_seconds > 0 && sent >= plan.drip_after;
      if (drip && sent > 0) co_await pause(live, plan.drip_seconds);
      std::uint64_t until = plan.drip_seconds > 0 ? std::min(limit, plan.drip_after) : limit;
      std::size_t want =
          drip ? 1 : static_cast<std::size_t>(std::min<std::uint64_t>(PIECE, until - sent));
      std::string piece = plan.content->read(plan.body_first + sent, want);
      if (piece.empty()) throw std::runtime_error("served file shrank while it was sent");
      co_await asio::async_write(stream, asio::buffer(piece), use_awaitable);
      sent += piece.size();
    }
  }

  // Repeats the planned body (or filler bytes) until the client leaves or
  // the origin stops.
  template <class Stream>
  awaitable<void> write_endless(Stream& stream, Live& live, const AnswerPlan& plan) {
    std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(PIECE, plan.body_length));
    std::string slice = plan.content ? plan.content->read(plan.body_first, length) : std::string();
    if (slice.empty()) slice = "x";
    // Repeated to a useful write size, so a short body does not become a
    // stream of tiny TLS records.
    std::string unit;
    while (unit.size() < 16384) unit += slice;
    bool first = true;
    for (std::size_t at = 0; !stopping_; at = (at + 1) % unit.size()) {
      if (plan.drip_seconds > 0) {
        if (!first) co_await pause(live, plan.drip_seconds);
        first = false;
        co_await asio::async_write(stream, asio::buffer(&unit[at], 1), use_awaitable);
      } else {
        co_await asio::async_write(stream, asio::buffer(unit), use_awaitable);
      }
    }
  }

  // The scripted framing, then the flood's unit, repeated to a useful write
  // size, until the client leaves or the origin stops.
  template <class Stream>
  awaitable<void> write_chunked(Stream& stream, const AnswerPlan& plan) {
    if (!plan.chunked->empty())
      co_await asio::async_write(stream, asio::buffer(*plan.chunked), use_awaitable);
    if (!plan.flood || plan.flood->empty()) co_return;
    std::string unit = *plan.flood;
    while (unit.size() < 16384) unit += unit;
    while (!stopping_) co_await asio::async_write(stream, asio::buffer(unit), use_awaitable);
  }

  // Ends the connection without a TLS close_notify, so that the client sees
  // a body cut short rather than a clean end.
  void drop(Live& live) {
    boost::system::error_code ignored;
    live.tcp->socket().shutdown(tcp::socket::shutdown_both, ignored);
    live.tcp->close();
  }

  awaitable<void> close_cleanly(beast::tcp_stream& stream, Live& live) {
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    drop(live);
    co_return;
  }

  // Sends close_notify so that a body delimited by the end of the
  // connection reads as complete; a client that never answers it is given a
  // few seconds.
  awaitable<void> close_cleanly(TlsStream& stream, Live& live) {
    boost::system::error_code ignored;
    live.tcp->expires_after(std::chrono::seconds(3));
    co_await stream.async_shutdown(asio::redirect_error(use_awaitable, ignored));
    drop(live);
  }

  Origin::Options options_;
  asio::io_context io_;
  std::optional<asio::ssl::context> tls_;
  tcp::acceptor acceptor_{io_};
  std::uint16_t port_ = 0;
  std::thread thread_;

  bool stopping_ = false;  // io thread
  std::set<Live*> live_;   // io thread

  mutable std::mutex mutex_;
  std::map<std::string, Fault> faults_;
  std::set<std::string> gzip_;
  std::vector<RequestRecord> log_;
  std::atomic<int> accepted_{0};
};

struct Origin::Impl {
  explicit Impl(Options options) : server(std::move(options)) {}
  OriginServer server;
};

Origin::Origin(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Origin::~Origin() = default;

std::uint16_t Origin::port() const {
  return impl_->server.port();
}
std::string Origin::host() const {
  return "127.0.0.1:" + std::to_string(port());
}
std::string Origin::url(std::string_view target) const {
  return (impl_->server.tls() ? "https://" : "http://") + host() + std::string(target);
}

void Origin::fault(const std::string& target, Fault fault) {
  impl_->server.set_fault(target, std::move(fault));
}
void Origin::clear_faults() {
  impl_->server.clear_faults();
}
void Origin::gzip(const std::string& target) {
  impl_->server.set_gzip(target);
}
std::vector<RequestRecord> Origin::requests() const {
  return impl_->server.requests();
}
void Origin::clear_requests() {
  impl_->server.clear_requests();
}
int Origin::connections_accepted() const {
  return impl_->server.connections_accepted();
}

}  // namespace pallion::testbench
