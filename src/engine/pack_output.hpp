#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/digest.hpp"

// The new pack while it is written: the temporary file beside the staged
// target, and the count and digest of one member's data as it goes in. Owned
// by the update run's worker thread.
namespace pallion {

struct PreparedMember;

// The temporary file, created empty. Every write lands at its end, so
// cutting it back to a length is all it takes to let another source try
// again. Closed on destruction; `finish` forces it to storage first.
class PackOutput {
 public:
  explicit PackOutput(const std::filesystem::path& path);
  ~PackOutput();
  PackOutput(const PackOutput&) = delete;
  PackOutput& operator=(const PackOutput&) = delete;

  void write(std::string_view bytes);
  void cut(std::uint64_t length);
  std::uint64_t length() const { return length_; }
  // Flushes, forces to stable storage and closes.
  void finish();

 private:
  [[noreturn]] void fail() const;

  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  std::uint64_t length_ = 0;
};

// One member's data from one source: written after the member's header,
// counted and digested as it goes, so that the member is known good without
// reading it back.
class MemberData {
 public:
  MemberData(PackOutput& out, const PreparedMember& member);

  // Cuts the file back to where the member's data begins and forgets what
  // an earlier source wrote.
  void restart();
  void write(std::string_view bytes);
  std::uint64_t count() const { return count_; }
  // Whether exactly the member's data was written: its length and digest.
  bool complete();

 private:
  PackOutput& out_;
  const PreparedMember& member_;
  const std::uint64_t start_;
  std::uint64_t count_ = 0;
  Sha256 hash_;
};

}  // namespace pallion
