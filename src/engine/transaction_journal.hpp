#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/json_text.hpp"
#include "support/text_sink.hpp"

// The apply journal "transaction.json": what an apply in progress is about
// to change, written to storage before the first file moves, so that the
// next run can put every displaced file back. A journal on disk means an
// apply has begun and not finished.
//
// Plain values and pure conversions; any thread may use them.
namespace pallion {

// One path that the apply changes: a changed row (its new digest) or a
// removed name (no digest).
struct JournalOperation {
  std::string path;
  bool existed = false;  // anything, file or folder, was at the path before
  std::optional<std::string> sha256;
  // A folder stood where a changed row's file goes: the apply removes it once
  // everything below it has moved out, and a recovery puts it back.
  bool folder = false;
};

struct TransactionJournal {
  std::string version;  // names the backup folder
  bool state_existed = false;
  std::vector<JournalOperation> operations;  // in apply order
};

// The journal's compact JSON text, written one operation at a time so that a
// journal of many thousand operations never stands as a tree in memory.
// Keys in the order "version", "stateExisted", "operations"; each operation
// "path", "existed", "sha256" (null for a removal), and "folder": true only
// where it is set, so that every other operation keeps the three keys.
// Text is ASCII with \u escapes; a name that is no UTF-8 throws.
std::string journal_text(const TransactionJournal& journal);

// The same text handed to `sink` an operation at a time, for a journal
// written without ever standing whole in memory.
void journal_text(const TransactionJournal& journal, const TextSink& sink);

// Reads a journal back. A value that is not an object, lacks a key or holds
// one of the wrong kind throws MalformedDocument; a missing "folder" is
// false. The version is not checked here, the recovery does that.
TransactionJournal journal_from_json(const Json& value);

// Called after each step of an apply or a recovery that changes the disk
// (a file moved or deleted, a record written or deleted). Empty in normal
// runs; tests use it to stop a process at a chosen step.
using StepHook = std::function<void()>;

inline void step_done(const StepHook& after_step) {
  if (after_step) after_step();
}

}  // namespace pallion
