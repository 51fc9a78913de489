#include "launcher/gui/game_server.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "net/ca_bundle.hpp"
#include "net/plain_http_connection.hpp"
#include "net/proxy_settings.hpp"
#include "net/tls_context.hpp"
#include "net/url.hpp"
#include "net/verified_https_connection.hpp"

namespace pallion::launcher::gui {
namespace {

// The address comes from a file of the game; a blank or control character in
// it would end up inside the request line or the Host header and could add
// requests or headers of its own.
bool printable(std::string_view address) {
  // Taken as unsigned, bytes from 0x80 up pass; as negative signed values they would count as
  // control characters.
  return std::none_of(address.begin(), address.end(),
                      [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

std::unique_ptr<net::HttpConnection> connect_to(const net::SplitUrl& url, bool https,
                                                std::chrono::milliseconds timeout,
                                                const GameServerOptions& options) {
  // A port in the address wins over the scheme's default.
  const auto port = url.port().value_or(net::default_port(https ? "https" : "http"));
  if (!https) return std::make_unique<net::PlainHttpConnection>(url.host, port, timeout);
  const auto bundle = options.ca_bundle.empty() ? net::ca_bundle_path() : options.ca_bundle;
  // The panels go the way the update goes: through the player's proxy.
  return std::make_unique<net::VerifiedHTTPSConnection>(
      url.host, port, timeout, net::client_context(), bundle,
      net::proxy_for(net::proxy_settings(), url.host, port));
}

// An empty path and / both give /health, and /api// gives /api/health.
std::string health_target(std::string path) {
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path + "/health";
}

// At most NEWS_BYTES of the body: a server that sends more is cut off there,
// and what was read must hold the whole document.
std::string bounded_body(net::HttpConnection& connection) {
  std::string body(NEWS_BYTES, '\0');
  std::size_t filled = 0;
  while (filled < body.size()) {
    // A read may bring only part of the body, so reading goes on until it brings nothing or the
    // buffer is full.
    const std::size_t got = connection.read_some(std::span(body).subspan(filled));
    if (got == 0) break;
    filled += got;
  }
  body.resize(filled);
  return body;
}

Json news_document(std::string_view address, const GameServerOptions& options) {
  const net::SplitUrl url = net::split_url(address);
  const auto connection = connect_to(url, true, options.timeout.value_or(NEWS_TIMEOUT), options);
  connection->request("GET", "/launcher-news", {});
  Json document = Json::object();
  // Read with the program's nesting bound: the kept items are copied, and a
  // copy follows the nesting on the stack, so a hostile "[[[[..." would
  // otherwise end the whole launcher.
  if (connection->status() == 200) document = parse_utf8_json(bounded_body(*connection));
  connection->close();
  return document;
}

}  // namespace

std::optional<std::string> server_address(const std::filesystem::path& install_folder) {
  try {
    std::ifstream in(install_folder / "client.json", std::ios::binary);
    if (!in) return std::nullopt;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    const Json client = parse_json_text(bytes);
    if (!client.is_object()) return std::nullopt;
    const auto found = client.find("server_url");
    if (found == client.end() || !found->is_string()) return std::nullopt;
    std::string address = found->get<std::string>();
    if (address.empty()) return std::nullopt;
    return address;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::string request_health(std::string_view address, const GameServerOptions& options) {
  try {
    if (!printable(address)) return "offline";
    const net::SplitUrl url = net::split_url(address);
    const bool https = net::is_https(url.scheme);
    const auto connection =
        connect_to(url, https, options.timeout.value_or(HEALTH_TIMEOUT), options);
    connection->request("GET", health_target(url.path), {});
    // The body is left unread: the status alone decides.
    const bool online = connection->status() == 200;
    connection->close();
    return online ? "online" : "offline";
  } catch (const std::exception&) {
    return "offline";
  }
}

std::optional<Json> request_news(std::string_view address, const GameServerOptions& options) {
  try {
    if (!printable(address) || !net::is_https(net::split_url(address).scheme)) {
      return std::nullopt;
    }
    Json items = usable_news(news_document(address, options));
    if (items.empty()) return std::nullopt;
    return items;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

Json usable_news(const Json& document) {
  Json items = Json::array();
  if (!document.is_object()) return items;
  const auto news = document.find("news");
  if (news == document.end() || !news->is_array()) return items;
  for (const Json& item : *news) {
    // Tested before each item and counting only kept ones: with one unusable item ahead of six
    // usable ones, the second to sixth of the list are returned.
    if (items.size() == NEWS_ITEMS) break;
    if (!item.is_object()) continue;
    const auto title = item.find("title");
    if (title != item.end() && title->is_object()) items.push_back(item);
  }
  return items;
}

}  // namespace pallion::launcher::gui
