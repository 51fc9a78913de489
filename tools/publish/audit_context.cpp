/*
 * Turns an address from a release into a file of the origin folder, and a file into a verified
 * JSON document. served_file resolves the address, and signed_file reads the file, verifies it
 * with the updater's key and puts its gzip copy, if there is one, through the same steps. Failed
 * checks go to the shared report before an empty result is returned, so a caller that gets nothing
 * can simply stop.
 */
#include "publish/audit_context.hpp"

#include <algorithm>
#include <fstream>

#include "engine/signed_envelope.hpp"
#include "engine/update_error.hpp"
#include "publish/signed_document.hpp"

namespace pallion::publish {

namespace fs = std::filesystem;

std::optional<fs::path> served_file(AuditContext& audit, const std::string& where,
                                    const std::string& url, const std::string& players_see) {
  try {
    // Called for its exception alone: an address that breaks the rules throws, and the result is
    // dropped.
    audit.updater.connection(url);
  } catch (const UpdateError& e) {
    audit.report.refused(where, "the address " + url + " breaks the launcher's address rules",
                         e.what());
    return std::nullopt;
  }
  auto found = audit.files.file(url);
  // The lookup gives either a path or, as a string, the reason why there is none.
  if (const auto* reason = std::get_if<std::string>(&found)) {
    audit.report.refused(where, *reason + " for " + url, players_see);
    return std::nullopt;
  }
  return std::get<fs::path>(found);
}

namespace {

// As much of `file` as a launcher would read, and no more than it holds;
// nothing, after reporting why, when it cannot be read.
std::optional<std::string> served_bytes(AuditContext& audit, const fs::path& file,
                                        std::int64_t limit) {
  std::ifstream in(file, std::ios::binary);
  std::error_code unknown;
  const std::uintmax_t size = fs::file_size(file, unknown);
  // One byte past the limit is enough to keep an oversized document recognisable without loading
  // it whole: with a limit of 1000, a file of 5000 bytes gives 1001. A size that cannot be found
  // counts as 0.
  std::string body(static_cast<std::size_t>(std::min<std::uintmax_t>(
                       unknown ? 0 : size, static_cast<std::uintmax_t>(limit) + 1)),
                   '\0');
  in.read(body.data(), std::streamsize(body.size()));
  if (in.bad()) {
    audit.report.problem(audit.files.name(file), "cannot be read");
    return std::nullopt;
  }
  body.resize(std::size_t(in.gcount()));
  return body;
}

// The document in `file` as a launcher reads it, gzip-decoded when `gzip`.
std::optional<Json> verified(AuditContext& audit, const fs::path& file, bool gzip,
                             std::int64_t limit) {
  const std::string where = audit.files.name(file);
  std::optional<std::string> body = served_bytes(audit, file, limit);
  if (!body) return std::nullopt;
  try {
    // Dereferences the updater's key, so the Updater in the context must have one.
    return read_signed_body(std::move(*body), gzip, limit, *audit.updater.key);
  } catch (const UpdateError& e) {
    audit.report.refused(where, "is not a document a launcher takes", e.what());
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the document, so it must not reach the general
    // handler below, which would report a failed signature.
    throw;
  } catch (const std::exception&) {
    audit.report.refused(where,
                         gzip ? "is no gzip stream of a document that proves itself with the "
                                "given keys"
                              : "does not prove itself with the given keys",
                         UNVERIFIED);
  }
  return std::nullopt;
}

// Hosts that serve precompressed files send the gzip copy in the document's
// place, to every launcher: the copy must be the same document.
void check_gzip_copy(AuditContext& audit, const fs::path& file, const Json& document,
                     std::int64_t limit) {
  const fs::path copy = gzip_copy_of(file);
  std::error_code ignored;
  if (!fs::exists(copy, ignored)) return;
  const std::optional<Json> copied = verified(audit, copy, true, limit);
  // A copy that failed to verify was already reported by verified(), so only a readable one is
  // compared.
  if (copied && *copied != document)
    audit.report.problem(audit.files.name(copy),
                         "holds another document than " + audit.files.name(file) +
                             "; hosts that serve precompressed files send it instead");
}

}  // namespace

std::optional<Json> signed_file(AuditContext& audit, const fs::path& file, std::int64_t limit) {
  std::optional<Json> document = verified(audit, file, false, limit);
  // A bad gzip copy adds to the report but does not withhold the document, so the caller's checks
  // go on.
  if (document) check_gzip_copy(audit, file, *document, limit);
  return document;
}

std::string row_name(std::size_t index, const std::string& path) {
  return "row " + std::to_string(index) + " (" + path + ")";
}

}  // namespace pallion::publish
