#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Small ZIP resource packs for the pack delta's tests and benchmark, written
// byte by byte so that a test can give a pack exactly the fault it is about:
// a gap, a data descriptor, a foreign deflate level, a folder entry. Pure
// functions; any thread may call them.
namespace pallion::testbench {

struct PackMember {
  std::string name;
  std::string content;
  int method = 8;  // 0 stored, 8 raw deflate
  // The deflate level; 6 is the publisher's, any other makes bytes that a
  // recompressed loose file does not reproduce.
  int level = 6;
  std::uint16_t flags = 0;  // general-purpose flags of both headers
  std::string extra;        // the local header's extra field
  // The stored data when made beforehand (by stored_data); empty: made from
  // the content when the pack is written.
  std::string stored;
};

struct PackLayout {
  std::string before_first;         // bytes ahead of the first local header
  std::string before_directory;     // bytes between the last member and the directory
  bool data_descriptors = false;    // flag bit 3, sizes after the data
  bool reversed_directory = false;  // central directory in reverse file order
  std::string comment;              // the archive comment
};

// The whole pack's bytes.
std::string make_pack(const std::vector<PackMember>& members, const PackLayout& layout = {});

// `count` members "res/NNNNN.bin" of about `size` bytes each, text-like so
// that they deflate; `seed` varies their content.
std::vector<PackMember> sample_members(int count, std::size_t size, unsigned seed);

// The member's content as it lies in the pack (stored or deflated).
std::string stored_data(const PackMember& member);

// Writes every member's content as the loose file root/name.
void write_loose_files(const std::filesystem::path& root, const std::vector<PackMember>& members);

}  // namespace pallion::testbench
