#include "engine/path_rules.hpp"

#include <string>
#include <vector>

#include "engine/name_rules.hpp"
#include "engine/update_error.hpp"
#include "platform/file_attributes.hpp"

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

// Junctions on Windows are reparse points rather than symbolic links, so
// the test reads the path's own attributes, not just its link status. Parts
// that do not exist yet redirect nothing.
void refuse_links(const fs::path& root, const std::vector<std::string_view>& segments) {
  fs::path current = root;
  if (platform::is_link_or_reparse_point(current)) throw UpdateError(REDIRECTED);
  for (std::string_view segment : segments) {
    current /= utf8_path(segment);
    if (platform::is_link_or_reparse_point(current)) throw UpdateError(REDIRECTED);
  }
}

fs::path without_trailing_separator(const fs::path& path) {
  return path.has_filename() || !path.has_relative_path() ? path : path.parent_path();
}

// The base folder as the containment test compares against it. A scan
// makes it once for all its names.
fs::path normal_base(const fs::path& root) {
  return without_trailing_separator(root.lexically_normal());
}

bool strictly_inside(const fs::path& target, const fs::path& base) {
  const fs::path normal = target.lexically_normal();
  auto inner = normal.begin();
  for (auto outer = base.begin(); outer != base.end(); ++outer, ++inner) {
    if (inner == normal.end() || *inner != *outer) return false;
  }
  return inner != normal.end();
}

fs::path joined_inside(const fs::path& root, const fs::path& base,
                       const std::vector<std::string_view>& segments) {
  fs::path target = root;
  for (std::string_view segment : segments) target /= utf8_path(segment);
  // The name rules already keep every name inside; this stays as a second
  // guard should they ever be loosened.
  if (!strictly_inside(target, base)) throw UpdateError(OUTSIDE_ROOT);
  return target;
}

}  // namespace

fs::path safe_path(const fs::path& root, std::string_view name, const Layout& layout) {
  const std::string checked = relative(name, layout);
  const std::vector<std::string_view> segments = name_segments(checked);
  refuse_links(root, segments);
  return joined_inside(root, normal_base(root), segments);
}

ScanPaths::ScanPaths(fs::path root, const Layout& layout)
    : root_(std::move(root)), base_(normal_base(root_)), layout_(layout) {
  if (platform::is_link_or_reparse_point(root_)) throw UpdateError(REDIRECTED);
}

ScanPaths::Look ScanPaths::look(std::string_view name) {
  const std::string checked = relative(name, layout_);
  const std::vector<std::string_view> segments = name_segments(checked);
  refuse_folder_links(segments);
  Look look{joined_inside(root_, base_, segments), {}};
  look.facts = platform::file_facts(look.path);
  if (look.facts.link) throw UpdateError(REDIRECTED);
  return look;
}

// The folders of a name, base first; the name's last part is the caller's.
// A folder is known real only once every folder above it was found real, so
// a name whose own folder is known needs no path built at all: most names
// of a scan share their folder with the name before.
void ScanPaths::refuse_folder_links(const std::vector<std::string_view>& segments) {
  std::string parent;
  for (size_t index = 0; index + 1 < segments.size(); ++index) {
    if (index) parent += '/';
    parent += segments[index];
  }
  if (parent.empty() || real_folders_.contains(parent)) return;
  fs::path current = root_;
  std::string folder;
  for (size_t index = 0; index + 1 < segments.size(); ++index) {
    current /= utf8_path(segments[index]);
    if (index) folder += '/';
    folder += segments[index];
    if (real_folders_.contains(folder)) continue;
    if (platform::is_link_or_reparse_point(current)) throw UpdateError(REDIRECTED);
    real_folders_.insert(folder);
  }
}

}  // namespace pallion
