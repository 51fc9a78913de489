#include "engine/launcher_update.hpp"

#include "engine/download.hpp"
#include "engine/launcher_digest.hpp"
#include "engine/launcher_unpack.hpp"
#include "engine/transaction_files.hpp"
#include "engine/update_error.hpp"
#include "engine/verification_messages.hpp"
#include "platform/file_attributes.hpp"
#include "platform/file_name_order.hpp"
#include "platform/tree_removal.hpp"
#include "support/digest.hpp"
#include "support/durable_file.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

constexpr const char* INVALID = "Atualização do launcher inválida.";
constexpr const char* LABEL = "Atualizando o launcher…";

bool lower_hex_64(const Json& value) {
  return value.is_string() && is_sha256_hex(value.get_ref<const std::string&>());
}

const Json& member(const Json& object, const char* name) {
  static const Json absent;
  auto found = object.find(name);
  return found == object.end() ? absent : *found;
}

// Stage folders of earlier runs: a staged launcher is used once, by the
// hand-over of the run that staged it. Part files and the marker stay.
void remove_stage_folders(const fs::path& work) {
  std::error_code error;
  for (fs::directory_iterator it(work, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!platform::name_order_key(name).starts_with("launcher-")) continue;
    std::error_code ignored;
    // Windows links and junctions need the platform's test: the library's
    // follows them there.
    if (!platform::is_link_or_unreadable(it->path()) && it->is_directory(ignored))
      platform::remove_tree(it->path(), ignored);
  }
}

// The stagings already started for `digest`. A marker that is missing,
// unreadable, not JSON or not of the expected shape counts as none.
std::int64_t attempts_for(const fs::path& marker, const std::string& digest) {
  Json record;
  try {
    record = read_utf8_json(marker);
  } catch (const std::exception&) {
    return 0;
  }
  if (!record.is_object() || member(record, "digest") != digest) return 0;
  const Json& count = member(record, "count");
  return count.is_number_integer() ? std::max<std::int64_t>(count.get<std::int64_t>(), 0) : 0;
}

void write_attempt(const fs::path& marker, const std::string& digest, std::int64_t count) {
  Json record = Json::object();
  record["digest"] = digest;
  record["count"] = count;
  atomic_json(marker, record);
}

fs::path download_archive(Updater& updater, const LauncherRelease& release) {
  fs::path part = updater.work / ("launcher-" + release.sha256 + ".zip.part");
  download_verified(updater, release.url, 0, static_cast<std::uint64_t>(release.bytes), part, LABEL,
                    release.sha256, LAUNCHER_UNVERIFIED);
  return part;
}

// Unpacks and checks; whatever fails takes the stage folder with it, so a
// half-written launcher is never handed over to.
void stage_archive(const fs::path& part, const fs::path& stage, const std::string& digest) {
  try {
    unpack_launcher(part, stage);
    if (launcher_digest(stage) != digest) throw UpdateError(LAUNCHER_UNVERIFIED);
  } catch (...) {
    std::error_code ignored;
    platform::remove_tree(stage, ignored);
    throw;
  }
}

}  // namespace

std::optional<LauncherRelease> launcher_release(const Json& head) {
  const Json& object = head.is_object() ? member(head, "launcher") : Json();
  if (!object.is_object()) return std::nullopt;
  const Json& url = member(object, "url");
  const Json& bytes = member(object, "bytes");
  if (!url.is_string() || !bytes.is_number_integer() || !lower_hex_64(member(object, "sha256")) ||
      !lower_hex_64(member(object, "digest")))
    throw UpdateError(INVALID);
  // An unsigned value above the signed range is as invalid as any too large.
  if (bytes.is_number_unsigned() && bytes.get<std::uint64_t>() > LAUNCHER_ARCHIVE_LIMIT)
    throw UpdateError(INVALID);
  std::int64_t size = bytes.get<std::int64_t>();
  if (size <= 0 || size > LAUNCHER_ARCHIVE_LIMIT) throw UpdateError(INVALID);
  return LauncherRelease{.url = url.get<std::string>(),
                         .bytes = size,
                         .sha256 = member(object, "sha256").get<std::string>(),
                         .digest = member(object, "digest").get<std::string>()};
}

std::optional<fs::path> launcher_update(Updater& updater, const Json& head,
                                        const fs::path& launcher_root) {
  std::optional<LauncherRelease> release = launcher_release(head);
  if (!release) return std::nullopt;
  remove_stage_folders(updater.work);
  if (launcher_digest(launcher_root) == release->digest) return std::nullopt;

  fs::path marker = updater.work / LAUNCHER_ATTEMPT_FILE;
  std::int64_t count = attempts_for(marker, release->digest);
  if (count >= 2) return std::nullopt;
  // Counted before the download, so that a failed or cancelled attempt
  // counts as well.
  write_attempt(marker, release->digest, count + 1);

  updater.total_bytes.store(release->bytes);
  fs::path part = download_archive(updater, *release);
  fs::path stage = updater.work / ("launcher-" + release->digest.substr(0, 16));
  platform::remove_tree(stage);
  stage_archive(part, stage, release->digest);
  std::error_code ignored;
  fs::remove(part, ignored);
  return stage;
}

}  // namespace pallion
