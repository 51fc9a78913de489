#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The files that one publish moves into the origin folder (objects, packs,
// archives), named by the SHA-256 of their bytes. A document may only name
// them once they are on storage: the head and the manifest are forced to
// storage when they are written, and a power loss after that must not find
// the files they name empty. So the files are forced to storage together,
// before the documents are written, which costs far less than one sync per
// file. Until then a file may be lost or cut short; no document names it
// yet, and the next publish, which reuses a file only when its bytes prove
// its name, writes it again. Belongs to the thread that publishes.
namespace pallion::publish {

// Whether `file` is a regular file whose SHA-256 is `sha`.
bool holds_bytes(const std::filesystem::path& file, const std::string& sha);

class OriginPlacement {
 public:
  explicit OriginPlacement(std::filesystem::path origin);

  // Moves `made` to `target` (its folders made), unless `target` already
  // holds the bytes whose SHA-256 is `sha`; then `made` is removed. A file
  // there that holds other bytes is replaced.
  void place(const std::filesystem::path& made, const std::filesystem::path& target,
             const std::string& sha);

  // Forces every file placed so far, and every folder between it and the
  // origin folder, to storage.
  void make_durable();

 private:
  std::filesystem::path origin_;
  std::vector<std::filesystem::path> placed_;
};

}  // namespace pallion::publish
