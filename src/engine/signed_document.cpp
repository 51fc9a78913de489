#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>

#include "engine/connection_pool.hpp"
#include "engine/proxy_failure.hpp"
#include "engine/signed_envelope.hpp"
#include "engine/transfer_pace.hpp"
#include "engine/update_error.hpp"
#include "engine/updater.hpp"
#include "engine/verification_messages.hpp"
#include "net/net_error.hpp"

namespace pallion {

namespace {

constexpr const char* CERTIFICATE =
    "Não foi possível validar o certificado HTTPS. Confira a data e hora do Windows e contate "
    "o suporte se estiverem corretas.";
constexpr const char* UNREACHABLE =
    "Não foi possível conectar ao servidor de atualizações. Verifique a conexão e tente "
    "novamente.";

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A document must keep the minimum rate and arrive whole by its deadline.
class DocumentClock {
 public:
  DocumentClock(const TransferLimits& limits, std::int64_t limit)
      : pace_(limits, now()), whole_(document_deadline(limits, limit, now())) {}

  void apply(net::HttpConnection& connection) const {
    connection.set_deadline(std::min(pace_.deadline(), whole_));
  }
  void received(std::size_t count) { pace_.received(count, now()); }

 private:
  static net::Deadline now() { return std::chrono::steady_clock::now(); }
  TransferPace pace_;
  net::Deadline whole_;
};

// A document may take minutes on a slow line; a cancel is seen between
// its pieces, as in every other download.
std::string read_at_most(const Updater& updater, net::HttpConnection& connection, std::size_t bound,
                         DocumentClock& clock) {
  constexpr std::size_t PIECE = 65536;
  // One allocation of the whole bound: its pages are only touched as the
  // body arrives, and the string never doubles past the bound.
  std::string body;
  body.reserve(bound);
  while (body.size() < bound) {
    updater.check_cancel();
    std::size_t had = body.size();
    body.resize(had + std::min(PIECE, bound - had));
    std::size_t got = connection.read_some(std::span<char>(body.data() + had, body.size() - had));
    body.resize(had + got);
    if (got == 0) break;
    clock.received(got);
    clock.apply(connection);
  }
  return body;
}

// Steps that talk to the server. Returns the body as sent, at most
// limit + 1 bytes, and whether it is gzip-encoded.
std::pair<std::string, bool> fetch(const Updater& updater, net::HttpConnection& connection,
                                   const std::string& target, std::size_t bound,
                                   DocumentClock& clock) {
  clock.apply(connection);
  connection.request(
      "GET", target,
      {{"Cache-Control", "no-cache"}, {"Accept", "application/json"}, {"Accept-Encoding", "gzip"}});
  if (connection.status() != 200) {
    throw UpdateError("Não foi possível consultar a versão (HTTP " +
                      std::to_string(connection.status()) + ").");
  }
  auto body = read_at_most(updater, connection, bound, clock);
  bool gzip = lower(connection.header("Content-Encoding").value_or("")) == "gzip";
  return {std::move(body), gzip};
}

// The body on this thread's idle connection to the document's host when it
// has one, else on a new one; either is kept idle afterwards when it can
// carry the next request. The server may have closed an idle connection
// since its last answer: a network failure on one costs a second try on a
// new connection, never the document.
std::pair<std::string, bool> fetch_kept(const Updater& updater, const OriginAddress& address,
                                        std::size_t bound, DocumentClock& clock) {
  const auto fetch_on = [&](std::unique_ptr<net::HttpConnection> link) {
    try {
      auto got = fetch(updater, *link, address.target, bound, clock);
      keep_idle(updater, address, std::move(link));
      return got;
    } catch (const net::NetworkError&) {
      // A failed read may have waited out a silent server while the player
      // cancelled: that ends the run as the player asked, with no second
      // connection tried.
      updater.check_cancel();
      throw;
    } catch (const std::system_error&) {
      updater.check_cancel();
      throw;
    }
  };
  if (auto idle = take_idle(updater, address)) {
    try {
      return fetch_on(std::move(idle));
    } catch (const net::NetworkError&) {
      // The failed connection went with the call that used it.
    }
  }
  return fetch_on(updater.connect(address));
}

// What each failure of a document's fetch and proof tells the player.
template <typename Read>
auto with_document_failures(Read read) {
  try {
    return read();
  } catch (const net::CertificateError&) {
    throw UpdateError(CERTIFICATE);
  } catch (const UpdateError&) {
    throw;
  } catch (const net::ProxyRefused& refusal) {
    throw UpdateError(proxy_refused_message(refusal));
  } catch (const net::ProxyUnreachable&) {
    throw UpdateError(PROXY_UNREACHABLE);
  } catch (const net::NetworkError&) {
    throw UpdateError(UNREACHABLE);
  } catch (const std::system_error&) {
    throw UpdateError(UNREACHABLE);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    throw UpdateError(DOCUMENT_UNVERIFIED);
  }
}

}  // namespace

// Text that its signature proves but that is no JSON fails as any document
// that does not prove itself.
Json Updater::signed_document(const std::string& url, std::int64_t limit) const {
  const std::string payload = signed_payload(url, limit);
  return with_document_failures([&] { return parse_json_text(payload); });
}

std::string Updater::signed_payload(const std::string& url, std::int64_t limit) const {
  check_cancel();
  const OriginAddress checked = address(url);
  const auto bound = static_cast<std::size_t>(limit) + 1;
  DocumentClock clock(limits, limit);
  return with_document_failures([&] {
    auto [body, gzip] = fetch_kept(*this, checked, bound, clock);
    return read_signed_payload(std::move(body), gzip, limit, *key);
  });
}

}  // namespace pallion
