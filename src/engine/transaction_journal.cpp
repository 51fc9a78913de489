/*
 * Converts the apply journal to compact JSON text and back. Both journal_text forms share one
 * writer, which frames the list by hand and serialises operations singly; journal_from_json checks
 * each value's kind before taking it. The key names must stay the same on both sides.
 */
#include "engine/transaction_journal.hpp"

#include "engine/update_error.hpp"

namespace pallion {

namespace {

// The result refers into `object`, which must outlive it. A key holding null counts as present.
const Json& member(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) {
    throw MalformedDocument(std::string("the journal lacks \"") + key + "\"");
  }
  return *found;
}

std::string text(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) {
    throw MalformedDocument(std::string("the journal's \"") + key + "\" is not text");
  }
  return value.get<std::string>();
}

bool flag(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_boolean()) {
    throw MalformedDocument(std::string("the journal's \"") + key + "\" is not a boolean");
  }
  return value.get<bool>();
}

JournalOperation operation_from_json(const Json& value) {
  if (!value.is_object()) throw MalformedDocument("a journal operation is not an object");
  JournalOperation operation;
  operation.path = text(value, "path");
  operation.existed = flag(value, "existed");
  const Json& digest = member(value, "sha256");
  if (digest.is_string()) {
    operation.sha256 = digest.get<std::string>();
  } else if (!digest.is_null()) {
    // Null leaves the digest unset, which marks a removal; a missing key has already thrown in
    // `member`.
    throw MalformedDocument("a journal operation's \"sha256\" is neither text nor null");
  }
  // operation_json omits this key when false, so absence keeps the default, but a present value
  // must still be a boolean.
  if (value.contains("folder")) operation.folder = flag(value, "folder");
  return operation;
}

Json operation_json(const JournalOperation& operation) {
  Json entry = Json::object();
  entry["path"] = operation.path;
  entry["existed"] = operation.existed;
  entry["sha256"] = operation.sha256 ? Json(*operation.sha256) : Json(nullptr);
  if (operation.folder) entry["folder"] = true;
  return entry;
}

}  // namespace

std::string journal_text(const TransactionJournal& journal) {
  std::string text;
  journal_text(journal, [&text](std::string_view piece) { text += piece; });
  return text;
}

void journal_text(const TransactionJournal& journal, const TextSink& sink) {
  // The version goes through compact_json for its quotes and escapes, since the rest is literal
  // text. Version "1-2" with a prior state and no operations gives
  // {"version":"1-2","stateExisted":true,"operations":[]}.
  sink("{\"version\":" + compact_json(Json(journal.version)) +
       ",\"stateExisted\":" + (journal.state_existed ? "true" : "false") + ",\"operations\":[");
  for (std::size_t index = 0; index < journal.operations.size(); ++index) {
    // The comma precedes every operation but the first, as JSON allows none after the last.
    if (index > 0) sink(",");
    sink(compact_json(operation_json(journal.operations[index])));
  }
  sink("]}");
}

TransactionJournal journal_from_json(const Json& value) {
  if (!value.is_object()) throw MalformedDocument("the journal is not an object");
  TransactionJournal journal;
  journal.version = text(value, "version");
  journal.state_existed = flag(value, "stateExisted");
  const Json& operations = member(value, "operations");
  if (!operations.is_array()) throw MalformedDocument("the journal's \"operations\" is not a list");
  for (const Json& operation : operations) {
    // Appending keeps the list in apply order.
    journal.operations.push_back(operation_from_json(operation));
  }
  return journal;
}

}  // namespace pallion
