/*
 * Audits an origin folder from the signed feed head downwards and ends with a one-line summary.
 * OriginAudit::run proves the head, takes the origin address from it, and only then builds the
 * Updater and OriginFiles that the launcher, manifest, content and recipe checks share through an
 * AuditContext. A head that is missing, unproven or against the rules ends the run, while lesser
 * faults are reported and the audit goes on. Findings go to the AuditReport; the figures for the
 * summary gather in Seen, whose starting values stand for whatever was not reached.
 */
#include "publish/origin_audit.hpp"

#include <random>

#include "engine/feed_head.hpp"
#include "engine/release_manifest.hpp"
#include "engine/update_error.hpp"
#include "net/url.hpp"
#include "publish/audit_launcher.hpp"
#include "publish/audit_recipes.hpp"
#include "publish/audit_rows.hpp"
#include "publish/download_report.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;

constexpr const char* HEAD_FILE = "launcher/latest.json";

// The audit's own folder for the Updater's work folder and the unpacked
// launcher; removed on every way out.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device random;
    // The random number keeps audits that run side by side in folders of their own.
    path_ = fs::temp_directory_path() / ("pallion-audit-" + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    // With an error_code, a failed removal is ignored and does not throw out of the destructor,
    // which would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would remove the folder while the first owner still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Launchers look for everything under "https://HOST/updates/"; the head's
// manifest address says which host the origin was published for.
std::optional<std::string> origin_of(const Json& head) {
  // Only the scheme and host of the manifest address are kept, with the fixed path put after them.
  // A head that is no object, or has no text address, gives nothing.
  const auto manifest = head.is_object() ? head.find("manifest") : head.end();
  if (manifest == head.end() || !manifest->is_string()) return std::nullopt;
  const net::SplitUrl split = net::split_url(manifest->get_ref<const std::string&>());
  return split.scheme + "://" + split.netloc + "/updates/";
}

// Gives something printable even for a member of the wrong type: text as it is, other JSON as its
// dump, and "?" when the member is absent.
std::string text_of(const Json& head, const char* key) {
  const auto value = head.find(key);
  if (value == head.end()) return "?";
  return value->is_string() ? value->get<std::string>() : value->dump();
}

// What the summary tells besides the count.
struct Seen {
  std::string version = "?";
  std::string sequence = "?";
  // Stays empty unless the head carries a time that parses; the summary then says that there is no
  // expiry.
  std::string expires;
  std::size_t rows = 0;
  ContentCounts content;
  std::size_t recipes = 0;
  bool launcher = false;
};

class OriginAudit {
 public:
  OriginAudit(const AuditSettings& settings, AuditReport& report)
      : settings_(settings), report_(report) {}

  void run();
  const Seen& seen() const { return seen_; }

 private:
  std::optional<Json> read_head();
  void judge_head(const Json& head);
  void audit_manifest(AuditContext& audit, const Json& head);
  std::vector<AuditedRow> checked_rows(AuditContext& audit, const Json& head, const Json& manifest,
                                       const std::string& where);

  // Settings and report are held by reference and must outlive the audit, as they do in
  // audit_origin.
  const AuditSettings& settings_;
  AuditReport& report_;
  ScratchFolder scratch_;
  Seen seen_;
};

// The head is read with an Updater for the origin it names; until that is
// known, one for any origin serves to prove the signature.
std::optional<Json> OriginAudit::read_head() {
  const fs::path file = settings_.origin / HEAD_FILE;
  if (!fs::is_regular_file(file)) {
    report_.refused(HEAD_FILE, "the origin folder has no feed head",
                    "Não foi possível consultar a versão (HTTP 404).");
    return std::nullopt;
  }
  // The .invalid domain is reserved and never resolves, so this Updater points at no real host;
  // the publisher's keys are what the proof needs.
  const Updater prover(scratch_.path(),
                       {.origin = "https://origin.invalid/updates/", .keys = settings_.keys});
  const OriginFiles files(settings_.origin, "https://origin.invalid/updates/");
  AuditContext audit{report_, files, prover, scratch_.path()};
  return signed_file(audit, file, FEED_HEAD_LIMIT);
}

void OriginAudit::judge_head(const Json& head) {
  if (!head.is_object()) return;
  // Filled before any rule is checked, so the summary can name the release even when the head is
  // refused.
  seen_.version = text_of(head, "version");
  seen_.sequence = text_of(head, "sequence");
  if (auto expires = head.find("expires");
      expires != head.end() && expires->is_string() && parse_rfc3339(expires->get<std::string>()))
    seen_.expires = expires->get<std::string>();
  try {
    check_head_expiry(head, settings_.now);
  } catch (const UpdateError& e) {
    // The exception's text tells the cases apart: HEAD_EXPIRED means a readable time that has
    // passed, which seen_.expires holds by now; anything else is reported as an unreadable time.
    report_.refused(
        HEAD_FILE,
        std::string(e.what()) == HEAD_EXPIRED
            ? "it expired at " + seen_.expires + "; sign it again with pallion-publish refresh"
            : "its \"expires\" is no RFC 3339 time",
        e.what());
  }
}

void OriginAudit::run() {
  const std::optional<Json> head = read_head();
  if (!head) return;
  // An expired head is reported but does not stop the run, so the faults behind it show up in the
  // same audit.
  judge_head(*head);
  const std::optional<std::string> origin = origin_of(*head);
  if (!origin) {
    report_.refused(HEAD_FILE, "the head names no manifest address", GENERIC);
    return;
  }
  const OriginFiles files(settings_.origin, *origin);
  const Updater updater(scratch_.path(), {.origin = files.origin_url(),
                                          .feed = files.origin_url() + HEAD_FILE,
                                          .keys = settings_.keys});
  AuditContext audit{report_, files, updater, scratch_.path()};
  // Comes before check_feed_head because a failure there ends the run; the launcher's faults are
  // reported either way.
  seen_.launcher = audit_launcher(audit, *head);
  try {
    check_feed_head(*head);
  } catch (const UpdateError& e) {
    report_.refused(HEAD_FILE, "the head breaks the head rules", e.what());
    return;
  } catch (const MalformedDocument& e) {
    report_.refused(HEAD_FILE, e.what(), GENERIC);
    return;
  }
  audit_manifest(audit, *head);
}

void OriginAudit::audit_manifest(AuditContext& audit, const Json& head) {
  const auto file = served_file(audit, "the head's manifest", manifest_address(head),
                                "Não foi possível consultar a versão (HTTP 404).");
  if (!file) return;
  const std::optional<Json> manifest = signed_file(audit, *file, MANIFEST_LIMIT);
  if (!manifest) return;
  const std::vector<AuditedRow> rows =
      checked_rows(audit, head, *manifest, audit.files.name(*file));
  // Stays empty when the archive entry is malformed; the rows are still audited then.
  std::optional<ReleaseArchive> archive;
  try {
    archive = release_archive(*manifest);
  } catch (const MalformedDocument&) {
    // Reported with the manifest's checks.
  }
  seen_.content = audit_content(audit, rows, archive);
  seen_.recipes = audit_recipes(audit, rows);
  if (settings_.previous) report_download(audit, *manifest, rows, *settings_.previous);
}

// Every rule of the manifest, each bad row on a line of its own; gives the
// rows that passed, for the content checks.
std::vector<AuditedRow> OriginAudit::checked_rows(AuditContext& audit, const Json& head,
                                                  const Json& manifest, const std::string& where) {
  // Flags by row index, grown on demand: a failure at index 5 makes six entries, and an index past
  // the end counts as good.
  std::vector<bool> bad;
  const auto row_failed = [&](std::size_t index, const std::exception& failure) {
    if (bad.size() <= index) bad.resize(index + 1);
    bad[index] = true;
    const Json& row = manifest["files"][index];
    // The failed row may have any shape, so its type and its path are tested before the path is
    // read.
    const std::string path = row.is_object() && row.contains("path") && row["path"].is_string()
                                 ? row["path"].get<std::string>()
                                 : "?";
    // Only an UpdateError's own text is passed as the last argument; the text of any other failure
    // joins the finding, and GENERIC takes the last place.
    if (dynamic_cast<const UpdateError*>(&failure) != nullptr)
      report_.refused(where, row_name(index, path) + ": the row breaks the manifest's rules",
                      failure.what());
    else
      report_.refused(where, row_name(index, path) + ": " + failure.what(), GENERIC);
  };
  const AddressCheck address = [&](const std::string& url) { audit.updater.connection(url); };
  try {
    // Bad rows go to row_failed and do not end the check, so what the handlers below catch
    // concerns the manifest as a whole.
    check_manifest(head, manifest, DESKTOP, address, row_failed);
  } catch (const UpdateError& e) {
    report_.refused(where, "the manifest breaks its rules", e.what());
  } catch (const MalformedDocument& e) {
    report_.refused(where, e.what(), GENERIC);
  }
  std::vector<AuditedRow> rows;
  const auto files = manifest.is_object() ? manifest.find("files") : manifest.end();
  // The check above may have failed on this very point, so the shape is tested again before any
  // row is read.
  if (files == manifest.end() || !files->is_array()) return rows;
  seen_.rows = files->size();
  for (std::size_t index = 0; index < files->size(); ++index) {
    if (index < bad.size() && bad[index]) continue;
    try {
      // The row keeps its manifest index, since its place in `rows` shifts once a bad row before
      // it is left out.
      rows.push_back({index, release_row((*files)[index])});
    } catch (const MalformedDocument& e) {
      report_.refused(where, row_name(index, "?") + ": " + e.what(), GENERIC);
    }
  }
  return rows;
}

// Adds the plural "s" for every count but one: "1 row", but "0 rows".
std::string counted(std::size_t count, const std::string& thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

std::string summary(const Seen& seen, std::size_t problems) {
  std::string text = "audit: " + counted(problems, "problem") + "; release " + seen.version +
                     " (sequence " + seen.sequence + "), " + counted(seen.rows, "row") + ", " +
                     counted(seen.content.objects, "object") + ", " +
                     counted(seen.content.ranges, "archive range") + ", " +
                     counted(seen.recipes, "recipe");
  text += seen.content.archive ? ", the release archive" : ", no release archive";
  text += seen.launcher ? ", a launcher" : ", no launcher";
  text += seen.expires.empty() ? "; the head has no expiry" : "; the head expires " + seen.expires;
  return text;
}

}  // namespace

std::size_t audit_origin(const AuditSettings& settings, std::ostream& out) {
  AuditReport report(out);
  OriginAudit audit(settings, report);
  audit.run();
  // Printed after the run, when the problem count is final. A run that stopped at a missing head
  // shows "?" for the release and zero rows.
  out << summary(audit.seen(), report.problems()) << "\n";
  return report.problems();
}

}  // namespace pallion::publish
