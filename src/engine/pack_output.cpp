/*
 * Appends bytes to one file and keeps its running length, so that the data of a failed source can
 * be cut off and replaced. MemberData takes the length at its construction as the start of the
 * data, so it must be made after the member's header is written, or a restart would cut off the
 * header too.
 */
#include "engine/pack_output.hpp"

#include <cerrno>
#include <system_error>

#include "engine/pack_recipe_check.hpp"
#include "support/c_file.hpp"
#include "support/file_sync.hpp"

namespace pallion {

namespace fs = std::filesystem;

PackOutput::PackOutput(const fs::path& path) : path_(path) {
  errno = 0;
  // Truncated first, then written in append mode: after a cut, the next
  // write goes to the new end without a seek.
  file_ = open_c_file(path, "wb");
  if (file_ == nullptr || std::fclose(file_) != 0) fail();
  file_ = open_c_file(path, "ab");
  if (file_ == nullptr) fail();
}

PackOutput::~PackOutput() {
  if (file_ != nullptr) std::fclose(file_);
}

void PackOutput::write(std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) fail();
  length_ += bytes.size();
}

void PackOutput::cut(std::uint64_t length) {
  if (length == length_) return;
  errno = 0;
  // Buffered bytes must reach the file before it is resized by path, or a later flush would put
  // them behind the cut.
  if (std::fflush(file_) != 0) fail();
  fs::resize_file(path_, length);
  length_ = length;
}

void PackOutput::finish() {
  errno = 0;
  if (std::fflush(file_) != 0) fail();
  sync_file(file_, path_);
  std::FILE* file = file_;
  // Cleared before the close, because the stream is gone even when fclose fails and the destructor
  // must not close it again.
  file_ = nullptr;
  if (std::fclose(file) != 0) fail();
}

void PackOutput::fail() const {
  throw std::system_error(errno ? errno : EIO, std::generic_category(), path_.string());
}

MemberData::MemberData(PackOutput& out, const PreparedMember& member)
    : out_(out), member_(member), start_(out.length()) {}

void MemberData::restart() {
  out_.cut(start_);
  count_ = 0;
  hash_ = Sha256();
}

void MemberData::write(std::string_view bytes) {
  out_.write(bytes);
  hash_.update(bytes);
  count_ += bytes.size();
}

bool MemberData::complete() {
  return count_ == member_.compressed_size && hash_.hex() == member_.compressed_sha256;
}

}  // namespace pallion
