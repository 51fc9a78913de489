#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace pallion {

class Updater;

// The byte buffers that a thread of an update passes every object through,
// grown to the largest size asked of them and never zero-filled again.
//
// A fetch passes thousands of objects through the same few buffers on each
// worker. Allocated and freed per object, they made the allocator hand the
// pages back to the system on every free (with a TLB shootdown across the
// process's threads) and fault them in again on the next object: a fifth
// of the fetch's CPU.
//
// They belong to the Updater, one set per thread, and not to the thread:
// in the Windows build a thread_local object's destructor runs after the
// thread's storage for it has been freed, so a thread_local buffer freed
// garbage as its pool thread ended (and a zlib stream, before it, crashed).
//
// Thread-safety: each thread has its own set; a caller must not hold a span
// across a call that may take the same buffer on the same thread.
struct ThreadBuffers {
  std::vector<char> download;  // a body piece on its way to the part file
  std::vector<char> unpack;    // a piece of a raw file on its way to the decoder
};

// The calling thread's buffers of `updater`, made on its first call. They
// live as long as the Updater.
ThreadBuffers& thread_buffers(const Updater& updater);

// The first `size` bytes of `buffer`, grown to them if it is shorter; the
// bytes it held are kept.
std::span<char> room_in(std::vector<char>& buffer, std::size_t size);

}  // namespace pallion
