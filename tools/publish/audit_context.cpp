#include "publish/audit_context.hpp"

#include <algorithm>
#include <fstream>

#include "engine/signed_envelope.hpp"
#include "engine/update_error.hpp"

namespace pallion::publish {

namespace fs = std::filesystem;

std::optional<fs::path> served_file(AuditContext& audit, const std::string& where,
                                    const std::string& url, const std::string& players_see) {
  try {
    audit.updater.connection(url);
  } catch (const UpdateError& e) {
    audit.report.refused(where, "the address " + url + " breaks the launcher's address rules",
                         e.what());
    return std::nullopt;
  }
  auto found = audit.files.file(url);
  if (const auto* reason = std::get_if<std::string>(&found)) {
    audit.report.refused(where, *reason + " for " + url, players_see);
    return std::nullopt;
  }
  return std::get<fs::path>(found);
}

std::optional<Json> signed_file(AuditContext& audit, const fs::path& file, std::int64_t limit) {
  const std::string where = audit.files.name(file);
  std::ifstream in(file, std::ios::binary);
  // As much as a launcher would read, and no more than the file holds.
  std::error_code unknown;
  const std::uintmax_t size = fs::file_size(file, unknown);
  std::string body(static_cast<std::size_t>(std::min<std::uintmax_t>(
                       unknown ? 0 : size, static_cast<std::uintmax_t>(limit) + 1)),
                   '\0');
  in.read(body.data(), std::streamsize(body.size()));
  if (in.bad()) {
    audit.report.problem(where, "cannot be read");
    return std::nullopt;
  }
  body.resize(std::size_t(in.gcount()));
  try {
    return read_signed_body(std::move(body), false, limit, *audit.updater.key);
  } catch (const UpdateError& e) {
    audit.report.refused(where, "is not a document a launcher takes", e.what());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    audit.report.refused(where, "does not prove itself with the given keys", UNVERIFIED);
  }
  return std::nullopt;
}

std::string row_name(std::size_t index, const std::string& path) {
  return "row " + std::to_string(index) + " (" + path + ")";
}

}  // namespace pallion::publish
