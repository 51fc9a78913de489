#pragma once

#include "publish/audit_context.hpp"

// The launcher a feed head announces, checked as a launcher in the field
// stages it: the "launcher" object's rules, the archive's size and SHA-256,
// every member against the member rule, and the unpacked files against the
// announced launcher digest.
namespace pallion::publish {

// Gives whether the head announces a launcher.
bool audit_launcher(AuditContext& audit, const Json& head);

}  // namespace pallion::publish
