#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "publish/game_files.hpp"
#include "publish/origin_placement.hpp"

// Objects: one stored or raw-deflated copy of a file each, named by the
// SHA-256 of the object's own bytes, so publishing a later release into the
// same origin folder reuses every object that did not change.
namespace pallion::publish {

struct StoredObject {
  std::string sha256;         // of the file's content
  std::string relative_path;  // under the origin folder, "objects/xx/<sha of object>"
  std::uint64_t object_size = 0;
  int method = 0;  // 0 stored, 8 raw deflate
};

// Makes the file's object and places it under `origin_dir` through
// `placement`, which forces it to storage later with the others.
StoredObject store_object(const std::filesystem::path& origin_dir, const GameFile& file,
                          OriginPlacement& placement);

}  // namespace pallion::publish
