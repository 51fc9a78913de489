#include "engine/installed_state.hpp"

#include <exception>

#include "engine/path_rules.hpp"
#include "engine/state_text_reader.hpp"
#include "engine/transaction_files.hpp"
#include "engine/updater.hpp"

namespace pallion {

namespace {

// The file's time from the same one look per file that the scan makes.
std::int64_t modified_ns(ScanPaths& paths, const std::string& name) {
  const ScanPaths::Look file = paths.look(name);
  if (!file.facts.exists) {
    throw std::filesystem::filesystem_error(
        "cannot read the modification time", file.path,
        std::make_error_code(std::errc::no_such_file_or_directory));
  }
  return file.facts.modified_ns;
}

// A JSON string in the compact form's escapes.
void append_text(std::string& out, const std::string& text) {
  out += compact_json(Json(text));
}

void append_entry(std::string& out, const ReleaseRow& row, std::int64_t modified) {
  append_text(out, row.path);
  out += ":{\"sha256\":";
  append_text(out, row.sha256);
  out += ",\"size\":";
  out += std::to_string(row.size);
  out += ",\"mtime\":";
  out += std::to_string(modified);
  out += '}';
}

}  // namespace

InstalledState read_state(const Updater& updater, StateFiles files) {
  try {
    return parse_state_text(read_bytes(state_file(updater)), files);
  } catch (const std::exception&) {
    return {};
  }
}

// Written as the compact form of the tree {"version", "sequence", "files":
// {path: {"sha256", "size", "mtime"}}} would be, which is what earlier
// launchers wrote and read.
std::string installed_state(const Updater& updater, const Release& release) {
  std::string text;
  installed_state(updater, release, [&text](std::string_view piece) { text += piece; });
  return text;
}

void installed_state(const Updater& updater, const Release& release, const TextSink& sink) {
  // Entries gather in one buffer that is handed on whenever it passes a
  // piece's size and then reused.
  constexpr std::size_t PIECE = 65536;
  std::string out = "{\"version\":";
  append_text(out, release.version);
  out += ",\"sequence\":" + compact_json(release.sequence) + ",\"files\":{";
  ScanPaths paths(updater.root, updater.layout);
  for (std::size_t index = 0; index < release.rows.size(); ++index) {
    const ReleaseRow& row = release.rows[index];
    const bool seen = index < release.unchanged_times.size() && release.unchanged_times[index];
    if (index > 0) out += ',';
    append_entry(out, row, seen ? *release.unchanged_times[index] : modified_ns(paths, row.path));
    if (out.size() >= PIECE) {
      sink(out);
      out.clear();
    }
  }
  out += "}}";
  sink(out);
}

}  // namespace pallion
