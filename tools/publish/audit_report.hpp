#pragma once

#include <cstddef>
#include <ostream>
#include <string>

// The audit's output: one line per problem as soon as it is found, so that
// a long audit shows its findings while it runs, and a count for the
// summary. Belongs to the thread that runs the audit.
namespace pallion::publish {

class AuditReport {
 public:
  explicit AuditReport(std::ostream& out) : out_(out) {}

  // "problem: WHERE: WHAT".
  void problem(const std::string& where, const std::string& what);
  // The same for a fault that a player's launcher refuses, with the message
  // the player then reads.
  void refused(const std::string& where, const std::string& what, const std::string& players_see);

  std::size_t problems() const { return problems_; }
  std::ostream& out() { return out_; }

 private:
  std::ostream& out_;
  std::size_t problems_ = 0;
};

}  // namespace pallion::publish
