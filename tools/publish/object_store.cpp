#include "publish/object_store.hpp"

#include "platform/file_copy.hpp"
#include "publish/raw_deflate.hpp"
#include "support/digest.hpp"

namespace pallion::publish {

namespace fs = std::filesystem;

namespace {

std::string object_name(const std::string& object_sha) {
  return "objects/" + object_sha.substr(0, 2) + "/" + object_sha;
}

// Moves a finished object into place unless an identical one is there.
// Names are content digests, but a file of that name is only trusted once
// its bytes prove it: an object cut short or damaged on the disk would
// otherwise be announced by every later release, and no republish would
// mend it.
void place(const fs::path& origin_dir, const fs::path& made, const std::string& object_sha) {
  fs::path target = origin_dir / object_name(object_sha);
  fs::create_directories(target.parent_path());
  std::error_code absent;
  if (fs::is_regular_file(target, absent) && digest(target) == object_sha)
    fs::remove(made);
  else
    fs::rename(made, target);
}

}  // namespace

StoredObject store_object(const fs::path& origin_dir, const GameFile& file) {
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
    place(origin_dir, deflated, packed.output_sha256);
  } else {
    fs::remove(deflated);
    object.method = 0;
    object.object_size = packed.input_size;
    object.relative_path = object_name(packed.input_sha256);
    fs::path copy = scratch / "object.stored";
    platform::copy_file_replacing(file.source, copy);
    place(origin_dir, copy, packed.input_sha256);
  }
  return object;
}

}  // namespace pallion::publish
