/*
 * Reuses HTTP connections through one map per thread, with at most one idle connection per host
 * and port; a transfer owns the connection it takes until it hands it back.
 */
#include "engine/connection_pool.hpp"

#include <mutex>
#include <vector>

namespace pallion {

namespace {

// The request target stays out of the key, so different paths on one origin share a connection.
ConnectionKey key_of(const OriginAddress& address) {
  return {address.host, address.port};
}

}  // namespace

std::shared_ptr<ConnectionPool> thread_pool(const Updater& updater) {
  bool created = false;
  auto pool = updater.local.get(&created);
  if (created) {
    std::lock_guard guard(updater.lock);
    updater.pools.push_back(pool);
  }
  return pool;
}

std::unique_ptr<net::HttpConnection> take_idle(const Updater& updater,
                                               const OriginAddress& address) {
  auto pool = thread_pool(updater);
  auto found = pool->find(key_of(address));
  if (found == pool->end()) return nullptr;
  // Moved out first, since erasing the entry would destroy the connection with it.
  auto link = std::move(found->second);
  pool->erase(found);
  return link;
}

void keep_idle(const Updater& updater, const OriginAddress& address,
               std::unique_ptr<net::HttpConnection> link) {
  // A connection already stored under this key is replaced and destroyed.
  if (link->is_done() && link->keep_alive()) {
    (*thread_pool(updater))[key_of(address)] = std::move(link);
  } else {
    link->close();
  }
}

void close_pool(const Updater& updater) {
  std::vector<std::shared_ptr<ConnectionPool>> pools;
  {
    // The lock covers only copying the list; the shared pointers keep the maps alive while
    // connections close without it.
    std::lock_guard guard(updater.lock);
    pools = updater.pools;
  }
  for (const auto& pool : pools) {
    for (auto& [key, link] : *pool) {
      if (link) link->close();
    }
    pool->clear();
  }
}

}  // namespace pallion
