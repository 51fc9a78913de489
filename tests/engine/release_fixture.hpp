#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/release_manifest.hpp"
#include "engine/updater.hpp"
#include "support/json_text.hpp"
#include "support/temp_folder.hpp"

// Real installations for the apply and recovery tests: releases written as
// files, staged as the update run stages them, and snapshots of the install
// folder to compare byte for byte. One fixture belongs to one test thread.
namespace pallion::fixture {

// Manifest name -> content.
using FileSet = std::map<std::string, std::string>;

// `files` with `more` beside them (a name in both keeps its content in `files`).
FileSet with(FileSet files, const FileSet& more);

// What the apply tells the player when `name`, not the release's, is in the
// way of its files.
std::string blocked_refusal(const std::string& name);

// An Updater for `root` that opens no connection and needs no trust store.
std::unique_ptr<Updater> local_updater(const std::filesystem::path& root);

// A name of the release (UTF-8, "/" between its parts) under a folder, on
// every system: a narrow path would be read in Windows' ANSI code page.
std::filesystem::path path_at(const std::filesystem::path& base, const std::string& name);
void write_file_at(const std::filesystem::path& base, const std::string& name,
                   const std::string& content);
std::string read_file_at(const std::filesystem::path& path);

// A manifest of object rows, one per file, in the set's order.
Json manifest_of(const std::string& version, int sequence, const FileSet& files);

// What the update run hands to `apply`.
struct PreparedUpdate {
  Release release;
  RowRefs changed;  // into `release`, which a move keeps in place
  std::vector<std::string> removed;
  std::filesystem::path stage;
};

// Stages every file of `next` that differs from `installed` in
// "stage-<version>" and lists the names of `installed` that `next` drops.
PreparedUpdate prepare_update(const Updater& updater, const std::string& version, int sequence,
                              const FileSet& installed, const FileSet& next);

// An install folder holding release "v1" (sequence 1) with release "v2"
// (sequence 2) staged for its apply, and what the folder and its state file
// held just before. `alter` changes the installed folder (the player's own
// files) before that is recorded.
struct PendingApply {
  PendingApply(const FileSet& installed, const FileSet& next,
               const std::function<void(const Updater&)>& alter = {});

  // The installation and the state file exactly as before the apply; the
  // journal gone.
  void expect_as_before() const;

  TempFolder temp;
  std::unique_ptr<Updater> updater;
  FileSet before;
  std::optional<std::string> state_before;
  PreparedUpdate update;
};

// Installs `files` into an empty install folder through `apply`.
void install_release(const Updater& updater, const std::string& version, int sequence,
                     const FileSet& files);

// Every regular file under the install folder, the work folder excepted.
FileSet installed_files(const Updater& updater);

// Every regular file under a folder, by name relative to it.
FileSet files_under(const std::filesystem::path& folder);

// The bytes of "installed.json", or nothing when it is missing.
std::optional<std::string> state_bytes(const Updater& updater);

}  // namespace pallion::fixture
