/*
 * Writes and counts the findings; refused() goes through problem(), so both kinds share one format
 * and raise the same count.
 */
#include "publish/audit_report.hpp"

namespace pallion::publish {

void AuditReport::problem(const std::string& where, const std::string& what) {
  ++problems_;
  out_ << "problem: " << where << ": " << what << "\n" << std::flush;
}

void AuditReport::refused(const std::string& where, const std::string& what,
                          const std::string& players_see) {
  problem(where, what + " (players see \"" + players_see + "\")");
}

}  // namespace pallion::publish
