#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "engine/updater.hpp"
#include "publish/audit_report.hpp"
#include "publish/origin_files.hpp"
#include "support/json_text.hpp"

// What the parts of an origin audit share: the report, the origin folder as
// it will be served, and an Updater that holds a launcher's address rules and
// trusted keys. Belongs to the thread that runs the audit.
namespace pallion::publish {

// What a player's launcher says when a download finds no file.
inline constexpr const char* NOT_SERVED =
    "O servidor não confirmou o trecho solicitado do download.";
// What it says for a signed document that does not prove itself.
inline constexpr const char* UNVERIFIED = "Não foi possível validar a assinatura da atualização.";
// What it shows for a failure no check names.
inline constexpr const char* GENERIC =
    "Não foi possível concluir a atualização. Verifique a conexão e tente novamente.";

struct AuditContext {
  AuditReport& report;
  const OriginFiles& files;
  const Updater& updater;
  std::filesystem::path scratch;  // a folder of the audit's own
};

// The file that `url` names once it passes the launcher's address rules;
// nothing, after reporting why, when it fails them or names no file.
// `players_see` is the launcher's message for a missing file.
std::optional<std::filesystem::path> served_file(AuditContext& audit, const std::string& where,
                                                 const std::string& url,
                                                 const std::string& players_see);

// The payload of the signed document in `file`, read and verified as the
// launcher does with the given limit; nothing, after reporting why, when it
// does not prove itself. Its gzip copy, when there is one, is read the same
// way and must hold the same document.
std::optional<Json> signed_file(AuditContext& audit, const std::filesystem::path& file,
                                std::int64_t limit);

// "row N (PATH)" for the report.
std::string row_name(std::size_t index, const std::string& path);

}  // namespace pallion::publish
