#pragma once

#include <memory>

#include "engine/updater.hpp"
#include "net/http_connection.hpp"

// The idle connections that let one request follow another on the same
// TLS session: downloads and signed documents alike take one when they
// can and give it back when it can carry the next request.
//
// Threads: each thread keeps its own pool, registered in the Updater's
// `pools` under its `lock`, so taking and keeping need no lock of their
// own. `close_pool` runs only while no transfer is in progress.
namespace pallion {

// The calling thread's connection pool of this Updater, made and registered
// in `pools` on the thread's first call.
std::shared_ptr<ConnectionPool> thread_pool(const Updater& updater);

// This thread's idle connection to `address`, taken out of its pool; null
// when it has none.
std::unique_ptr<net::HttpConnection> take_idle(const Updater& updater,
                                               const OriginAddress& address);

// Keeps `link` as this thread's idle connection to `address` when the
// response on it was read to its declared end and the server keeps the
// connection: anything else would mix two bodies. Closes it otherwise.
void keep_idle(const Updater& updater, const OriginAddress& address,
               std::unique_ptr<net::HttpConnection> link);

// Closes every idle connection of every thread's pool and empties the pools;
// they stay registered and fill again on later transfers.
void close_pool(const Updater& updater);

}  // namespace pallion
