#include "publish/commands.hpp"
#include "publish/origin_audit.hpp"
#include "support/digest.hpp"

namespace pallion::publish {
namespace {

// "HEX" or "HEX,HEX", as the launcher's build setting holds its keys.
std::vector<std::string> public_keys_of(const std::string& text) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const auto raw = from_hex(text.substr(start, comma - start));
    if (!raw || raw->size() != 32)
      throw UsageError("--public must be 64 hexadecimal digits, or two such keys with a comma");
    keys.push_back(*raw);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (keys.size() > 2)
    throw UsageError("--public must be 64 hexadecimal digits, or two such keys with a comma");
  return keys;
}

}  // namespace

// Exit 0 when the origin holds nothing a launcher would refuse, 1 otherwise.
int audit_command(const CommandLine& options, std::ostream& out) {
  AuditSettings settings{.origin = options.required("origin"),
                         .keys = public_keys_of(options.required("public")),
                         .previous = options.optional("previous"),
                         .now = std::chrono::system_clock::now()};
  return audit_origin(settings, out) == 0 ? 0 : 1;
}

}  // namespace pallion::publish
