#pragma once

#include <string>
#include <vector>

#include "publish/audit_rows.hpp"

// What a player on an earlier release downloads to reach the audited one,
// counted the way the update run fetches: the rows whose file differs, each
// object or range once however many rows share it, and for every changed
// resource pack only the members that neither the old pack nor the loose
// installed files can give. The installation is taken to be exactly the
// earlier release, as its manifest in the origin folder describes it.
namespace pallion::publish {

// Prints "from VERSION: ..." with the rows, the bytes and the share served
// as pack members; reports a problem when the earlier manifest is missing
// or does not prove itself.
void report_download(AuditContext& audit, const Json& manifest, const std::vector<AuditedRow>& rows,
                     const std::string& previous);

}  // namespace pallion::publish
