/*
 * Turns one game file into an object under the origin folder, deflated or stored, and hands it to
 * the placement, which moves it in now and syncs it later.
 */
#include "publish/object_store.hpp"

#include "platform/file_copy.hpp"
#include "publish/raw_deflate.hpp"

namespace pallion::publish {

namespace fs = std::filesystem;

namespace {

std::string object_name(const std::string& object_sha) {
  // An object whose digest starts with "ab12" goes to "objects/ab/ab12...".
  return "objects/" + object_sha.substr(0, 2) + "/" + object_sha;
}

}  // namespace

StoredObject store_object(const fs::path& origin_dir, const GameFile& file,
                          OriginPlacement& placement) {
  // The scratch files lie inside the origin folder because the placement renames them, which works
  // only within one file system. Their names are fixed, so calls for the same folder must not
  // overlap.
  fs::path scratch = origin_dir / ".publishing";
  fs::create_directories(scratch);
  fs::path deflated = scratch / "object.deflate";
  DeflateResult packed = raw_deflate_file(file.source, deflated);
  StoredObject object{.sha256 = packed.input_sha256};
  // Whichever is smaller goes out; a tie keeps the stored form, which costs
  // the player nothing to unpack.
  if (packed.output_size < packed.input_size) {
    object.method = 8;
    object.object_size = packed.output_size;
    object.relative_path = object_name(packed.output_sha256);
    placement.place(deflated, origin_dir / object.relative_path, packed.output_sha256);
  } else {
    fs::remove(deflated);
    object.method = 0;
    object.object_size = packed.input_size;
    object.relative_path = object_name(packed.input_sha256);
    fs::path copy = scratch / "object.stored";
    platform::copy_file_replacing(file.source, copy);
    placement.place(copy, origin_dir / object.relative_path, packed.input_sha256);
  }
  return object;
}

}  // namespace pallion::publish
