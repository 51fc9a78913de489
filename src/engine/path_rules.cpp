#include "engine/path_rules.hpp"

#include <string>
#include <system_error>
#include <vector>

#include "engine/name_rules.hpp"
#include "engine/update_error.hpp"

namespace pallion {

namespace fs = std::filesystem;

namespace {

constexpr const char* REDIRECTED = "A pasta do jogo contém um link de redirecionamento.";
constexpr const char* OUTSIDE_ROOT = "Caminho fora da pasta do jogo.";

// Names are UTF-8; on Windows a narrow path would read them in the ANSI code
// page instead.
fs::path utf8_path(std::string_view segment) {
  return fs::path(std::u8string(segment.begin(), segment.end()));
}

// Whether the path itself, not what it points to, redirects elsewhere. A
// path that does not exist yet redirects nothing; any other failure to look
// at it is the file system's own and goes to the caller.
bool redirects(const fs::path& path, bool& exists) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  // A missing part, or one below a plain file, reads as not found.
  if (error && status.type() != fs::file_type::not_found) {
    throw fs::filesystem_error("cannot inspect a folder of the installation", path, error);
  }
  exists = fs::exists(status);
  return fs::is_symlink(status);
}

void refuse_links(const fs::path& root, const std::vector<std::string_view>& segments) {
  fs::path current = root;
  bool exists = true;
  if (redirects(current, exists)) throw UpdateError(REDIRECTED);
  for (std::string_view segment : segments) {
    if (!exists) return;  // nothing below a missing folder exists either
    current /= utf8_path(segment);
    if (redirects(current, exists)) throw UpdateError(REDIRECTED);
  }
}

fs::path without_trailing_separator(const fs::path& path) {
  return path.has_filename() || !path.has_relative_path() ? path : path.parent_path();
}

bool strictly_inside(const fs::path& target, const fs::path& root) {
  const fs::path base = without_trailing_separator(root.lexically_normal());
  const fs::path normal = target.lexically_normal();
  auto inner = normal.begin();
  for (auto outer = base.begin(); outer != base.end(); ++outer, ++inner) {
    if (inner == normal.end() || *inner != *outer) return false;
  }
  return inner != normal.end();
}

}  // namespace

fs::path safe_path(const fs::path& root, std::string_view name, const Layout& layout) {
  const std::string checked = relative(name, layout);
  const std::vector<std::string_view> segments = name_segments(checked);
  fs::path target = root;
  for (std::string_view segment : segments) target /= utf8_path(segment);
  refuse_links(root, segments);
  // The name rules already keep every name inside; this stays as a second
  // guard should they ever be loosened.
  if (!strictly_inside(target, root)) throw UpdateError(OUTSIDE_ROOT);
  return target;
}

}  // namespace pallion
