#include "engine/installed_state.hpp"

#include <exception>

#include "engine/path_rules.hpp"
#include "engine/transaction_files.hpp"
#include "engine/update_error.hpp"
#include "engine/updater.hpp"

namespace pallion {

namespace {

const Json& member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw MalformedDocument(std::string("the manifest lacks ") + key);
  return *found;
}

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

}  // namespace

Json empty_state() {
  Json state = Json::object();
  state["sequence"] = 0;
  state["files"] = Json::object();
  return state;
}

Json read_state(const Updater& updater) {
  const auto file = state_file(updater);
  try {
    Json state = read_utf8_json(file);
    // A state that is JSON but not an object would make every later reader
    // fail; it vouches for nothing, like a torn one.
    return state.is_object() ? state : empty_state();
  } catch (const std::exception&) {
    return empty_state();
  }
}

Json installed_state(const Updater& updater, const Json& manifest) {
  const Json& rows = member(manifest, "files");
  Json files = Json::object();
  // Appended, not looked up: the document's own lookup walks every key
  // before it, which made a state of n files cost n * n / 2 comparisons.
  // A checked manifest names every path once.
  auto& entries = files.get_ref<Json::object_t&>();
  entries.reserve(rows.size());
  ScanPaths paths(updater.root, updater.layout);
  for (const Json& row : rows) {
    std::string name = member(row, "path").get<std::string>();
    Json entry = Json::object();
    entry["sha256"] = member(row, "sha256");
    entry["size"] = member(row, "size");
    entry["mtime"] = modified_ns(paths, name);
    entries.emplace_back(std::move(name), std::move(entry));
  }
  Json state = Json::object();
  state["version"] = member(manifest, "version");
  state["sequence"] = member(manifest, "sequence");
  state["files"] = std::move(files);
  return state;
}

}  // namespace pallion
