#pragma once

#include <cstddef>
#include <functional>

// Work over a long list of independent items, a block of neighbours at a
// time, on a few threads, that fails and reports progress as a loop in list
// order would.
namespace pallion {

// Calls `work(begin, end)` for consecutive blocks of at most `block` indices
// covering [0, count), handing them out in increasing order to at most
// `threads` threads. The calling thread waits for them and calls
// `progress(done)`, with the number of indices whose blocks have ended, each
// time one ends; work never reports progress itself.
//
// When a block fails, no block that starts after it is begun; once the
// blocks already begun have ended, the failure of the lowest failing block
// is thrown: the one a loop over the indices in order would have met first.
// A failure of `progress` stops handing out blocks and is thrown once the
// blocks begun have ended. With one thread, or a single block, everything
// runs on the calling thread.
void run_blocks(std::size_t count, std::size_t block, std::size_t threads,
                const std::function<void(std::size_t begin, std::size_t end)>& work,
                const std::function<void(std::size_t done)>& progress);

}  // namespace pallion
