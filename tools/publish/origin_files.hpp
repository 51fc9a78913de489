#pragma once

#include <filesystem>
#include <string>
#include <variant>

// An origin folder as a static HTTPS server serves it: an address under the
// origin's URL names the file at the same path below the folder. Only paths
// that stay inside the folder name a file. Immutable; any thread may use it.
namespace pallion::publish {

class OriginFiles {
 public:
  // `origin_url` ends with "/".
  OriginFiles(std::filesystem::path folder, std::string origin_url);

  const std::filesystem::path& folder() const { return folder_; }
  const std::string& origin_url() const { return origin_url_; }

  // The regular file that an address under the origin names, or why it
  // names none (not under the origin URL, a path that leaves the folder, no
  // such file). Percent-escapes are decoded as a server decodes them.
  std::variant<std::filesystem::path, std::string> file(const std::string& url) const;

  // A file's name relative to the folder, with "/", for the report.
  std::string name(const std::filesystem::path& file) const;

 private:
  std::filesystem::path folder_;
  std::string origin_url_;
};

}  // namespace pallion::publish
