#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/layout.hpp"
#include "engine/per_thread.hpp"
#include "engine/rate_limit.hpp"
#include "engine/signature_verifier.hpp"
#include "engine/thread_buffers.hpp"
#include "engine/transfer_pace.hpp"
#include "net/http_connection.hpp"
#include "net/proxy.hpp"
#include "net/tls_context.hpp"
#include "support/cancel_flag.hpp"

namespace pallion {

using Json = nlohmann::ordered_json;

// (message, done, total); both 0 when a step has no measure. Called from any
// engine thread.
using ProgressCallback = std::function<void(const std::string&, std::int64_t, std::int64_t)>;

// The wall clock by which a run judges the feed head's expiry.
using WallClock = std::function<std::chrono::system_clock::time_point()>;

// The named settings of an Updater; every one is optional:
// Updater(root, {.progress = p, .cancel = c}).
struct UpdaterOptions {
  std::optional<std::string> origin;  // default ORIGIN
  std::optional<std::string> feed;    // default FEED
  std::optional<std::string> key;     // one raw 32-byte release key
  std::vector<std::string> keys;      // or several, any of which verifies; default PUBLIC_KEYS
  ProgressCallback progress;          // default: does nothing
  CancelFlagPtr cancel;               // default: a new, cleared flag
  bool allow_http = false;
  Layout layout = DESKTOP;
  std::function<void(std::int64_t)> confirm;  // absent by default
  // The CA bundle of the certificate retry; default net::ca_bundle_path().
  std::optional<std::filesystem::path> ca_bundle;
  // How slow a document or a download may be (tests make them short).
  TransferLimits limits = {};
  WallClock clock;  // default: the system's wall clock
  // The proxy of HTTPS connections; default net::proxy_settings() (the
  // environment, else the system's setting).
  std::optional<net::ProxySettings> proxy;
  // Download bytes a second shared by all downloads; 0 for no limit.
  std::int64_t rate_limit = 0;
  RateTiming rate_timing = {};  // default: the steady clock and a real sleep
};

// An address under the update origin that passed the address rules: where
// to connect and what to ask for there.
struct OriginAddress {
  std::string scheme;  // lower case
  std::string host;
  std::uint16_t port = 0;
  std::string target;  // the request target: the address's path
};

// One idle connection per (host, port): a download thread's pool.
using ConnectionKey = std::pair<std::string, std::uint16_t>;
using ConnectionPool = std::map<ConnectionKey, std::unique_ptr<net::HttpConnection>>;

// (row index, row count) or (rows done, rows in all).
using RowCount = std::pair<std::int64_t, std::int64_t>;

// One update run against one install folder.
//
// Threads: one worker thread drives it; during the parallel object fetch up
// to WORKERS fetch threads use it at once. `lock` guards `downloaded`'s
// changes, `pools` and `parallel`. The window's thread reads `downloaded`,
// `total_bytes`, `phase` and `head` without the lock: they are atomic. The
// Updater owns its TLS context (shared by all its connections) and its
// connection pools.
class Updater {
 public:
  static constexpr std::int64_t DEFAULT_LIMIT = 33554432;
  static constexpr net::Timeout CONNECTION_TIMEOUT = std::chrono::seconds(25);

  // Throws UpdateError "Pasta de atualização redirecionada." when the work
  // folder is a link or a reparse point.
  explicit Updater(std::filesystem::path root, UpdaterOptions options = {});
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // The checked local path of manifest name `name` under `base` (the
  // install folder, a stage folder or a backup folder), by the path rules
  // with this Updater's layout.
  std::filesystem::path path(const std::filesystem::path& base, std::string_view name) const;

  // Throws Cancelled when the cancel flag is set.
  void check_cancel() const;

  // `url` judged by the address rules: under `origin`, with its scheme and
  // host, no user, query, fragment or dot segment. Throws UpdateError for
  // any other address. Cheap: it builds no connection.
  OriginAddress address(const std::string& url) const;
  // A connection, not yet open, to a checked `address`; an https one goes
  // through `proxy` unless it bypasses the origin's host. Throws
  // PROXY_INVALID for a proxy address it cannot use.
  std::unique_ptr<net::HttpConnection> connect(const OriginAddress& address) const;
  // Both at once: a connection, not yet open, for `url`, and the request
  // target (the address's path).
  std::pair<std::unique_ptr<net::HttpConnection>, std::string> connection(
      const std::string& url) const;

  // The system store's context that every https connection starts with;
  // null unless origin is "https:". Reading the system's certificates takes
  // tens of milliseconds, so the constructor starts it on a thread of its
  // own and the run reads its own files meanwhile; the first connection
  // waits for it. Throws net::TrustStoreError when the system trust store
  // cannot be set up.
  net::TlsContextPtr context() const;

  // The payload of the signed document at `url`, its signature proved with
  // `key`. The body is never read beyond limit + 1 bytes.
  Json signed_document(const std::string& url, std::int64_t limit = DEFAULT_LIMIT) const;
  // The same payload as the signed bytes, for a reader that does not want
  // the whole JSON tree of a large document.
  std::string signed_payload(const std::string& url, std::int64_t limit = DEFAULT_LIMIT) const;

  const std::filesystem::path root;
  const std::filesystem::path work;
  const std::string origin;
  const std::string feed;
  const std::shared_ptr<const SignatureVerifier> key;
  const Layout layout;
  const std::function<void(std::int64_t)> confirm;
  const ProgressCallback progress;
  const CancelFlagPtr cancel;
  const bool allow_http;
  const std::filesystem::path ca_bundle;
  const TransferLimits limits;
  const WallClock clock;
  const net::ProxySettings proxy;
  const std::shared_ptr<RateLimit> rate_limit;  // null when there is none

  std::atomic<std::int64_t> downloaded{0};
  std::atomic<std::shared_ptr<const Json>> head;
  std::atomic<std::int64_t> total_bytes{0};
  std::atomic<std::shared_ptr<const RowCount>> phase;
  // The idle connections are a cache: fetching a signed document, which
  // leaves the Updater as it was, still takes and keeps them.
  mutable PerThread<ConnectionPool> local;
  // Each thread's read buffers, kept across objects (engine/thread_buffers.hpp).
  mutable PerThread<ThreadBuffers> buffers;
  mutable std::vector<std::shared_ptr<ConnectionPool>> pools;  // guarded by lock
  mutable std::mutex lock;
  std::optional<RowCount> parallel;  // guarded by lock

 private:
  std::shared_future<net::TlsContextPtr> context_;
};

}  // namespace pallion
