/*
 * Checks the launcher that a feed head announces, in steps that each rely on the one before: parse
 * the announcement, find the archive, compare its size, then its SHA-256, and last unpack it and
 * compare the digest of the resulting files. The first failing step is reported and ends the
 * check, so one fault does not show up again as several.
 */
#include "publish/audit_launcher.hpp"

#include "engine/launcher_digest.hpp"
#include "engine/launcher_unpack.hpp"
#include "engine/launcher_update.hpp"
#include "engine/update_error.hpp"
#include "engine/verification_messages.hpp"
#include "support/digest.hpp"
#include "support/zip_reader.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;

constexpr const char* HEAD = "the feed head's launcher";

void check_unpacked(AuditContext& audit, const LauncherRelease& release, const fs::path& archive) {
  const std::string where = audit.files.name(archive);
  const fs::path stage = audit.scratch / "launcher";
  // Files left from an earlier unpacking would count towards the digest, so the folder must start
  // out absent.
  fs::remove_all(stage);
  try {
    unpack_launcher(archive, stage);
    if (const std::string digest = launcher_digest(stage); digest != release.digest)
      audit.report.refused(
          where,
          "unpacks to the launcher digest " + digest + ", the head announces " + release.digest,
          LAUNCHER_UNVERIFIED);
  } catch (const UpdateError& e) {
    audit.report.refused(where, "holds a member outside Pallion.exe and _launcher", e.what());
  } catch (const ZipError& e) {
    audit.report.refused(where, std::string("is not a readable ZIP archive: ") + e.what(), GENERIC);
  }
  // Both handlers fall through to here, so a half-unpacked archive is removed as well.
  fs::remove_all(stage);
}

}  // namespace

bool audit_launcher(AuditContext& audit, const Json& head) {
  std::optional<LauncherRelease> release;
  try {
    release = launcher_release(head);
  } catch (const UpdateError& e) {
    audit.report.refused("launcher/latest.json", "its \"launcher\" object breaks a rule", e.what());
    // The result tells whether a launcher is announced, not whether it is good, so faults also
    // give true.
    return true;
  }
  if (!release) return false;
  const auto archive = served_file(audit, HEAD, release->url, NOT_SERVED);
  if (!archive) return true;
  const std::string where = audit.files.name(*archive);
  const auto size = fs::file_size(*archive);
  // A short file leaves a download without its last bytes, while a long one fails verification,
  // hence the two messages.
  if (size != std::uint64_t(release->bytes)) {
    audit.report.refused(where,
                         "holds " + std::to_string(size) + " bytes, the head announces " +
                             std::to_string(release->bytes),
                         size < std::uint64_t(release->bytes) ? NOT_SERVED : LAUNCHER_UNVERIFIED);
    return true;
  }
  if (const std::string sha = digest(*archive); sha != release->sha256) {
    audit.report.refused(where,
                         "has the SHA-256 " + sha + ", the head announces " + release->sha256,
                         LAUNCHER_UNVERIFIED);
    return true;
  }
  check_unpacked(audit, *release, *archive);
  return true;
}

}  // namespace pallion::publish
