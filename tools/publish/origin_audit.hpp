#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/rfc3339_time.hpp"

// The publisher's last look at an origin folder before it goes out: every
// check a launcher makes, made on the files as they will be served. The feed
// head and every signed document with the given keys, the head's and the
// manifest's rules, every object and every range of the release archive
// decoded against its row, every member of the archive as a first install
// reads it, every pack recipe against its published pack, the launcher
// archive against its announced digests, and the name and address rules
// throughout. Each problem is one line, printed as it is found; files are
// streamed, so memory stays bounded whatever the origin's size.
//
// Runs on the calling thread; it writes only in a scratch folder of its own,
// removed when it ends.
namespace pallion::publish {

struct AuditSettings {
  std::filesystem::path origin;         // the origin folder, served at /updates/
  std::vector<std::string> keys;        // raw 32-byte release keys, any of which may sign
  std::optional<std::string> previous;  // a version whose players' download to report
  WallTime now;                         // the instant by which the head's expiry is judged
};

// Audits and prints one line per problem, then a summary. Gives the number
// of problems found.
std::size_t audit_origin(const AuditSettings& settings, std::ostream& out);

}  // namespace pallion::publish
