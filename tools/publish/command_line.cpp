/*
 * Sorts the arguments after the command word into switches and values, checked against the names
 * the command allows; the first bad one throws UsageError and no object is made.
 */
#include "publish/command_line.hpp"

namespace pallion::publish {

CommandLine::CommandLine(const std::vector<std::string>& args, const std::set<std::string>& values,
                         const std::set<std::string>& flags) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.rfind("--", 0) != 0) throw UsageError("unexpected argument '" + arg + "'");
    std::string name = arg.substr(2);
    std::optional<std::string> joined;
    // Splits at the first '=' only, so "--url=a=b" gives the value "a=b".
    if (auto eq = name.find('='); eq != std::string::npos) {
      joined = name.substr(eq + 1);
      name.resize(eq);
    }
    // A switch written with a value, as in "--builtin=1", does not match here and ends as an
    // unknown option.
    if (flags.count(name) && !joined) {
      flags_.insert(name);
    } else if (values.count(name)) {
      if (!joined && i + 1 >= args.size()) throw UsageError("--" + name + " needs a value");
      if (values_.count(name)) throw UsageError("--" + name + " given twice");
      // The next argument is taken as it stands, even if it begins with "--", and ++i keeps the
      // loop from reading it again.
      values_[name] = joined ? *joined : args[++i];
    } else {
      throw UsageError("unknown option --" + name);
    }
  }
}

std::string CommandLine::required(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) throw UsageError("--" + name + " is required");
  return it->second;
}

std::optional<std::string> CommandLine::optional(const std::string& name) const {
  auto it = values_.find(name);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

}  // namespace pallion::publish
