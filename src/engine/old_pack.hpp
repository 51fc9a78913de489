#pragma once

#include <filesystem>
#include <fstream>
#include <memory>

#include "support/zip_reader.hpp"

// The installed version of a pack being rebuilt, the first source of its
// members' data. It is only read: through a ZIP reader for the lookup of a
// member by name and through a plain handle for the raw bytes. Owned by the
// update run's worker thread; both are closed on destruction.
namespace pallion {

class MemberData;
class Updater;
struct PreparedMember;

class OldPack {
 public:
  // The pack at `path`, or nothing when it is no regular file, is no ZIP
  // archive or cannot be read: the rebuild then does without it.
  static std::unique_ptr<OldPack> open(const std::filesystem::path& path);

  // Copies the member's stored data, when the old pack has a member of
  // exactly this name, compressed size and method, into `data`, and gives
  // whether the copy is the member's data. A missing member, a damaged
  // header or a failed read give false; a cancellation passes through.
  bool copy(const Updater& updater, const PreparedMember& member, MemberData& data);

 private:
  OldPack(ZipReader reader, std::ifstream raw);

  ZipReader reader_;
  std::ifstream raw_;
};

}  // namespace pallion
