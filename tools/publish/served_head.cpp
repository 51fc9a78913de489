/*
 * Reads the feed head of an origin folder, first as a size-limited envelope, then in served_head
 * as a parsed payload, without comparing its signature with a key.
 */
#include "publish/served_head.hpp"

#include <fstream>

#include "engine/release_manifest.hpp"
#include "publish/envelope.hpp"
#include "publish/publish_error.hpp"

namespace pallion::publish {

namespace fs = std::filesystem;

std::string read_head_envelope(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PublishError("cannot read " + file.string());
  // Room for one byte over the limit lets a head of exactly the limit pass, while a longer one is
  // noticed without being read whole.
  std::string bytes(FEED_HEAD_LIMIT + 1, '\0');
  in.read(bytes.data(), std::streamsize(bytes.size()));
  // A head shorter than the buffer sets the end and fail bits, which is the normal case; only bad
  // means a read error.
  if (in.bad()) throw PublishError("cannot read " + file.string());
  bytes.resize(std::size_t(in.gcount()));
  if (bytes.size() > FEED_HEAD_LIMIT)
    throw PublishError(file.string() + " is larger than a launcher reads");
  return bytes;
}

std::optional<Json> served_head(const fs::path& origin) {
  const fs::path file = origin / HEAD_NAME;
  std::error_code absent;
  if (!fs::exists(file, absent)) return std::nullopt;
  try {
    Json head = parse_json_text(open_envelope(read_head_envelope(file)).payload);
    if (head.is_object()) return head;
  } catch (const PublishError&) {
  } catch (const JsonTextError&) {
  }
  return std::nullopt;
}

}  // namespace pallion::publish
