/*
 * Sets up the state of one update run and decides which addresses it may contact. Construction
 * makes the folders, fills each absent option with its default and starts loading the TLS context
 * in the background. Later, a URL goes through `address`, which refuses anything outside the
 * origin, and the checked result goes to `connect`, which picks an HTTPS or a plain connection.
 * `connection` chains the two, so a caller holding only a URL cannot skip the check.
 */
#include "engine/updater.hpp"

#include <algorithm>
#include <cctype>

#include "engine/engine_constants.hpp"
#include "engine/path_rules.hpp"
#include "engine/proxy_failure.hpp"
#include "engine/update_error.hpp"
#include "net/ca_bundle.hpp"
#include "net/plain_http_connection.hpp"
#include "net/proxy_settings.hpp"
#include "net/url.hpp"
#include "net/verified_https_connection.hpp"
#include "platform/file_attributes.hpp"
#include "support/json_text.hpp"

namespace pallion {

namespace {

constexpr const char* REDIRECTED = "Pasta de atualização redirecionada.";
constexpr const char* NOT_AUTHORIZED = "Endereço não autorizado para atualização.";
constexpr const char* INVALID = "Endereço inválido.";

std::filesystem::path make_root(const std::filesystem::path& given) {
  auto root = std::filesystem::absolute(given);
  std::filesystem::create_directories(root);
  return root;
}

// A work folder that points elsewhere would let whoever planted the link
// choose where staged files and the journal are written.
std::filesystem::path make_work(const std::filesystem::path& root) {
  auto work = root / ".kvx-update";
  // Tested before the folder is made, because create_directories accepts an existing link to a
  // directory without complaint.
  if (platform::is_link_or_reparse_point(work)) throw UpdateError(REDIRECTED);
  std::filesystem::create_directories(work);
  return work;
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// An exception thrown while loading is kept in the future and rethrown by each `get`. For other
// origins the future is ready at once with null, so `context` never blocks on them.
std::shared_future<net::TlsContextPtr> make_context(const std::string& origin) {
  if (origin.starts_with("https:")) return std::async(std::launch::async, net::client_context);
  std::promise<net::TlsContextPtr> none;
  none.set_value(nullptr);
  return none.get_future();
}

// Compares whole segments: "/a/../b" splits into "", "a", ".." and "b" and is caught, while
// "/a..b" passes.
bool has_dot_segment(std::string_view path) {
  std::size_t start = 0;
  for (;;) {
    auto end = path.find('/', start);
    auto segment = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (segment == "." || segment == "..") return true;
    if (end == std::string_view::npos) return false;
    start = end + 1;
  }
}

// The release keys this run trusts: the one given, the ones given, or the
// build's.
std::shared_ptr<const SignatureVerifier> make_key(const UpdaterOptions& options) {
  // A single `key` wins: `keys` is then ignored.
  if (options.key) return public_key(*options.key);
  return public_keys(options.keys.empty() ? PUBLIC_KEYS : options.keys);
}

std::shared_ptr<RateLimit> make_rate_limit(const UpdaterOptions& options) {
  // Zero and negative limits alike give null, meaning no limit.
  if (options.rate_limit <= 0) return nullptr;
  return std::make_shared<RateLimit>(options.rate_limit, options.rate_timing);
}

std::optional<net::Proxy> proxy_route(const net::ProxySettings& settings, const std::string& host,
                                      std::uint16_t port) {
  try {
    return net::proxy_for(settings, host, port);
  } catch (const net::InvalidProxy&) {
    throw UpdateError(PROXY_INVALID);
  }
}

}  // namespace

// Members initialise in the header's declaration order, not this list's: `work` needs `root` to
// exist, and `context_` reads `origin`. Keep those declarations in that order.
Updater::Updater(std::filesystem::path given_root, UpdaterOptions options)
    : root(make_root(given_root)),
      work(make_work(root)),
      origin(options.origin.value_or(ORIGIN)),
      feed(options.feed.value_or(FEED)),
      key(make_key(options)),
      layout(std::move(options.layout)),
      confirm(std::move(options.confirm)),
      progress(options.progress ? std::move(options.progress)
                                : [](const std::string&, std::int64_t, std::int64_t) {}),
      cancel(options.cancel ? std::move(options.cancel) : std::make_shared<CancelFlag>()),
      allow_http(options.allow_http),
      ca_bundle(options.ca_bundle.value_or(net::ca_bundle_path())),
      limits(options.limits),
      clock(options.clock ? std::move(options.clock) : WallClock(std::chrono::system_clock::now)),
      proxy(options.proxy ? std::move(*options.proxy) : net::proxy_settings()),
      rate_limit(make_rate_limit(options)),
      context_(make_context(origin)) {}

net::TlsContextPtr Updater::context() const {
  return context_.get();
}

std::filesystem::path Updater::path(const std::filesystem::path& base,
                                    std::string_view name) const {
  return safe_path(base, name, layout);
}

void Updater::check_cancel() const {
  if (cancel->is_set()) throw Cancelled();
}

OriginAddress Updater::address(const std::string& url) const {
  const auto base = net::split_url(origin);
  auto address = net::split_url(url);
  auto scheme = lower(address.scheme);
  // `allow_http` alone does not admit http: the scheme must also equal the origin's, so an https
  // origin still refuses every http address.
  const bool scheme_allowed = scheme == "https" || (allow_http && scheme == "http");
  if (!scheme_allowed || scheme != lower(base.scheme) || address.netloc != base.netloc ||
      !address.path.starts_with(base.path) || address.userinfo || !address.query.empty() ||
      !address.fragment.empty()) {
    throw UpdateError(NOT_AUTHORIZED);
  }
  // The prefix test above is not enough: with a base path of "/game/", "/game/../x" starts
  // correctly yet leads outside it.
  if (has_dot_segment(address.path)) throw UpdateError(INVALID);
  // Worked out before the return statement moves `scheme` away.
  const auto port = address.port().value_or(net::default_port(scheme));
  return {std::move(scheme), std::move(address.host), port, std::move(address.path)};
}

std::unique_ptr<net::HttpConnection> Updater::connect(const OriginAddress& address) const {
  // Relies on `address` having lowered the scheme; any value other than "https" gets the plain
  // connection, which uses no proxy.
  if (address.scheme == "https") {
    // An origin written "HTTPS:" has no context from the constructor's
    // case-sensitive test; it still gets the system store.
    net::TlsContextPtr system = context();
    return std::make_unique<net::VerifiedHTTPSConnection>(
        address.host, address.port, CONNECTION_TIMEOUT, system ? system : net::client_context(),
        ca_bundle, proxy_route(proxy, address.host, address.port));
  }
  return std::make_unique<net::PlainHttpConnection>(address.host, address.port, CONNECTION_TIMEOUT);
}

std::pair<std::unique_ptr<net::HttpConnection>, std::string> Updater::connection(
    const std::string& url) const {
  auto checked = address(url);
  // Braced initialisers run left to right, so `connect` sees `checked` whole before its target is
  // moved out.
  return {connect(checked), std::move(checked.target)};
}

}  // namespace pallion
