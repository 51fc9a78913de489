#include "engine/thread_buffers.hpp"

#include "engine/updater.hpp"

namespace pallion {

ThreadBuffers& thread_buffers(const Updater& updater) {
  // The map of PerThread holds the value as long as the Updater lives.
  return *updater.buffers.get();
}

std::span<char> room_in(std::vector<char>& buffer, std::size_t size) {
  if (buffer.size() < size) buffer.resize(size);
  return {buffer.data(), size};
}

}  // namespace pallion
