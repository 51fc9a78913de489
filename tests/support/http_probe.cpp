#include "support/http_probe.hpp"

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <cctype>
#include <chrono>

#include "support/origin.hpp"

namespace pallion::testbench {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using ErrorCode = boost::system::error_code;

bool same_name(std::string_view a, std::string_view b) {
  // The four-iterator form also compares lengths, so "Host" does not match "Hos". The casts matter
  // because tolower is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

bool is_ip_address(const std::string& name) {
  ErrorCode error;
  asio::ip::make_address(name, error);
  return !error;
}

// Reads one response and keeps its header lines as they came. (Beast's
// field container groups fields of the same name, which would hide the
// order the server used.)
class AnswerParser : public http::basic_parser<false> {
  using Text = beast::string_view;

 public:
  int status = 0;
  std::string reason;
  HeaderList headers;
  std::string body;

 private:
  void on_request_impl(http::verb, Text, Text, int, ErrorCode&) override {}
  void on_response_impl(int code, Text reason_text, int, ErrorCode&) override {
    status = code;
    reason = std::string(reason_text);
  }
  void on_field_impl(http::field, Text name, Text value, ErrorCode&) override {
    headers.emplace_back(std::string(name), std::string(value));
  }
  void on_header_impl(ErrorCode&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>&, ErrorCode&) override {}
  std::size_t on_body_impl(Text data, ErrorCode&) override {
    body.append(data.data(), data.size());
    // The returned count tells the parser how much was consumed; taking everything means no body
    // byte is offered twice.
    return data.size();
  }
  void on_chunk_header_impl(std::uint64_t, Text, ErrorCode&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, Text data, ErrorCode& error) override {
    // Chunk data joins the same body, so a chunked answer reads like one sent with a length.
    return on_body_impl(data, error);
  }
  void on_finish_impl(ErrorCode&) override {}
};

}  // namespace

std::optional<std::string> ProbeAnswer::header(std::string_view name) const {
  // When a name occurs more than once, the first value is returned; the others remain in headers.
  for (const auto& [present, value] : headers)
    if (same_name(present, name)) return value;
  return std::nullopt;
}

// Every operation is started asynchronously and run to its end on the
// probe's own io_context, which is how Beast's per-operation time-outs work.
struct HttpProbe::State {
  // Declared ahead of the streams because members are destroyed in reverse order, and the streams
  // must go before the io_context and TLS context they use.
  asio::io_context io;
  asio::ssl::context context{asio::ssl::context::tls_client};
  // At most one of these two holds a stream, depending on the TLS option; both are empty while
  // closed.
  std::optional<TlsStream> tls;
  std::optional<beast::tcp_stream> plain;
  beast::flat_buffer buffer;
  long verify = X509_V_OK;

  bool open() const { return tls || plain; }
  beast::tcp_stream& lowest() { return tls ? beast::get_lowest_layer(*tls) : *plain; }

  template <class Start>
  ErrorCode wait(Start start) {
    // Stands until the handler overwrites it. The handler's extra arguments, such as byte counts
    // or the endpoint, are dropped.
    ErrorCode result = asio::error::would_block;
    start([&result](ErrorCode error, auto&&...) { result = error; });
    // A finished run() leaves the context stopped, and without restart() the next run() would
    // return at once.
    io.restart();
    io.run();
    return result;
  }

  // Runs op on whichever stream is open.
  template <class Op>
  ErrorCode on_stream(Op op) {
    if (tls) return op(*tls);
    return op(*plain);
  }
};

HttpProbe::HttpProbe(Options options)
    : options_(std::move(options)), state_(std::make_unique<State>()) {
  if (!options_.tls) return;
  if (options_.ca_file.empty()) options_.ca_file = Certificates::shared().ca_pem;
  state_->context.set_verify_mode(asio::ssl::verify_peer);
  state_->context.load_verify_file(options_.ca_file.string());
}

HttpProbe::~HttpProbe() = default;

bool HttpProbe::is_open() const {
  return state_->open();
}
long HttpProbe::verify_result() const {
  return state_->verify;
}

void HttpProbe::close() {
  if (state_->open()) {
    ErrorCode ignored;
    state_->lowest().socket().close(ignored);
  }
  state_->tls.reset();
  state_->plain.reset();
  // Bytes left over from the old connection would otherwise be parsed as the start of the next
  // answer.
  state_->buffer.clear();
}

void HttpProbe::connect() {
  // A TLS stream cannot be used for a second session, so each connect builds a new one.
  close();
  auto timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(options_.timeout_seconds));
  if (options_.tls)
    state_->tls.emplace(state_->io, state_->context);
  else
    state_->plain.emplace(state_->io);
  beast::tcp_stream& tcp = state_->lowest();
  tcp.expires_after(timeout);
  tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), options_.port);
  ErrorCode error = state_->wait([&](auto handler) { tcp.async_connect(endpoint, handler); });
  if (error) {
    close();
    throw ProbeError("connect: " + error.message());
  }
  if (!options_.tls) return;
  SSL* ssl = state_->tls->native_handle();
  const std::string& name = options_.server_name;
  // An address is matched against the certificate's IP entries, a name against its host names.
  // Only a name is also sent as SNI, which does not allow address literals.
  if (is_ip_address(name)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.c_str());
  } else {
    SSL_set1_host(ssl, name.c_str());
    SSL_set_tlsext_host_name(ssl, name.c_str());
  }
  tcp.expires_after(timeout);
  error = state_->wait(
      [&](auto handler) { state_->tls->async_handshake(asio::ssl::stream_base::client, handler); });
  // Read before close(), which destroys the stream and ssl with it. Keeping a copy lets
  // verify_result() explain a failed handshake afterwards.
  state_->verify = SSL_get_verify_result(ssl);
  if (error) {
    close();
    throw ProbeError("TLS handshake: " + error.message());
  }
}

ProbeAnswer HttpProbe::send(std::string_view method, std::string_view target,
                            const HeaderList& headers) {
  std::string request = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
  request += "\r\n";
  return send_raw(request, method == "HEAD");
}

ProbeAnswer HttpProbe::send_raw(std::string_view request, bool head_request) {
  if (!is_open()) connect();
  auto timeout = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(options_.timeout_seconds));
  State& s = *state_;
  s.lowest().expires_after(timeout);
  ErrorCode error = s.on_stream([&](auto& stream) {
    return s.wait([&](auto handler) { asio::async_write(stream, asio::buffer(request), handler); });
  });
  if (error) {
    close();
    throw ProbeError("write: " + error.message());
  }
  AnswerParser parser;
  parser.body_limit(options_.body_limit);
  // An answer to HEAD may state a Content-Length yet carries no body; without this the parser
  // would wait for bytes that do not come.
  if (head_request) parser.skip(true);
  s.lowest().expires_after(timeout);
  error = s.on_stream([&](auto& stream) {
    return s.wait(
        [&](auto handler) { http::async_read_header(stream, s.buffer, parser, handler); });
  });
  if (error) {
    close();
    throw ProbeError("no answer: " + error.message());
  }
  ProbeAnswer answer;
  answer.status = parser.status;
  answer.reason = parser.reason;
  answer.headers = parser.headers;
  while (!parser.is_done()) {
    std::size_t before = parser.body.size();
    // The deadline is renewed for every read, so it limits each wait and not the whole answer:
    // with a time-out of 5 seconds, a body arriving in pieces 3 seconds apart is read to its end.
    s.lowest().expires_after(timeout);
    error = s.on_stream([&](auto& stream) {
      return s.wait(
          [&](auto handler) { http::async_read_some(stream, s.buffer, parser, handler); });
    });
    // Counts reads that added body bytes, not chunks sent. It comes before the error check so that
    // data delivered along with a failure still counts.
    if (parser.body.size() > before) ++answer.body_pieces;
    if (error) {
      answer.failure = error.message();
      break;
    }
  }
  answer.body = std::move(parser.body);
  answer.complete = parser.is_done() && answer.failure.empty();
  answer.keep_alive = answer.complete && parser.keep_alive();
  // Unread bytes of an unfinished answer would be taken for the next one, so only a complete
  // answer leaves the connection open.
  if (!answer.keep_alive) close();
  return answer;
}

}  // namespace pallion::testbench
