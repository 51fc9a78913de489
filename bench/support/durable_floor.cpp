/*
 * Builds sh command lines that run a transfer and then sync the files it left. Each path or word
 * goes through shell_quote, while `script` is inserted as it stands and must already be valid sh.
 */
#include "durable_floor.hpp"

namespace pallion::bench {

std::string shell_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // A quote cannot stand inside single quotes, so the string is closed and reopened around an
    // escaped one.
    if (c == '\'')
      quoted.append("'\\''");
    else
      quoted.push_back(c);
  }
  quoted.push_back('\'');
  return quoted;
}

std::string shell_line(const std::vector<std::string>& command) {
  std::string line;
  for (const auto& word : command) {
    if (!line.empty()) line.push_back(' ');
    line.append(shell_quote(word));
  }
  return line;
}

std::string force_files(const std::filesystem::path& folder) {
  // GNU sync given file names fsyncs each one of them.
  return "find " + shell_quote(folder.string()) +
         " -type f -print0 | xargs -0 -r -P 6 -n 64 sync --";
}

std::vector<std::string> then_forced(const std::string& script,
                                     const std::filesystem::path& folder) {
  return {"sh", "-c", "set -e; " + script + "; " + force_files(folder)};
}

}  // namespace pallion::bench
