#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// The publishing tool's arguments: a command word, then "--name value" or
// "--name=value" options and "--flag" switches. Unknown options are usage
// errors, so a typo never silently publishes something else.
namespace pallion::publish {

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CommandLine {
 public:
  // values: options that take a value; flags: switches.
  CommandLine(const std::vector<std::string>& args, const std::set<std::string>& values,
              const std::set<std::string>& flags);

  std::string required(const std::string& name) const;
  std::optional<std::string> optional(const std::string& name) const;
  bool flag(const std::string& name) const { return flags_.count(name) > 0; }

 private:
  std::map<std::string, std::string> values_;
  std::set<std::string> flags_;
};

}  // namespace pallion::publish
