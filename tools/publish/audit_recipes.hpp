#pragma once

#include <vector>

#include "publish/audit_rows.hpp"

// Every resource pack's signed recipe as a launcher checks it, and the pack
// it describes rebuilt, in a stream, the way a player with nothing to reuse
// rebuilds it: each member's header from the recipe and its data from the
// published pack, then the tail; the result must be the row's file.
namespace pallion::publish {

// Gives the number of recipes checked.
std::size_t audit_recipes(AuditContext& audit, const std::vector<AuditedRow>& rows);

}  // namespace pallion::publish
