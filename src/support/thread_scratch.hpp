#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace pallion {

// A byte buffer the calling thread keeps for its whole life, one for each
// `Use` type, grown to the largest size asked of it and never zero-filled
// again.
//
// A fetch passes thousands of objects through the same few buffers on each
// worker. Allocated and freed per object, they made the allocator hand the
// pages back to the system on every free (with a TLB shootdown across the
// process's threads) and fault them in again on the next object: a fifth
// of the fetch's CPU.
//
// Only plain byte buffers: in the Windows build a thread_local object that
// owned a zlib stream crashed as its pool thread ended.
//
// Thread-safety: each thread has its own buffer. A caller must not hold the
// span across a call that may take the same `Use` on the same thread.
template <class Use>
std::span<char> thread_scratch(std::size_t size) {
  thread_local std::vector<char> buffer;
  if (buffer.size() < size) buffer.resize(size);
  return {buffer.data(), size};
}

}  // namespace pallion
