#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/layout.hpp"
#include "support/json_text.hpp"

// The two signed documents of a release: the feed head, which names the
// release and where its manifest lies, and the manifest, which lists every
// file of the release. The checks here refuse a document unless every value
// that later steps rely on is well formed, so the steps that download and
// write files can read the rows without checking them again.
//
// Pure functions over their arguments (and, for `installed`, the file
// system); any thread may call them.
namespace pallion {

class Updater;

inline constexpr std::size_t FEED_HEAD_LIMIT = 1048576;      // bytes of a signed feed head
inline constexpr std::size_t MANIFEST_LIMIT = 33554432;      // bytes of a signed manifest
inline constexpr std::uint64_t MAX_FILE_BYTES = 8589934592;  // 8 GiB, a row's "size" at most

// Throws UpdateError when an address does not lie under the update origin;
// makes no request. The Updater supplies one built on its address rules.
using AddressCheck = std::function<void(const std::string& url)>;

// The head checks that come before the manifest is fetched: the protocol
// this engine speaks, then a well-formed version and sequence.
void check_feed_head(const Json& head);

// The head's "manifest" address; MalformedDocument when it lacks one.
std::string manifest_address(const Json& head);

// A row that failed its checks: its index in "files" and the failure the
// launcher would raise for it.
using RowFailure = std::function<void(std::size_t index, const std::exception& failure)>;

// Every check of a fetched manifest against its verified head, in order;
// the first that fails throws its UpdateError. A document of a shape that no
// check names throws MalformedDocument. With `row_failed`, a failed row is
// handed to it and the checks go on with the next row, so that a publisher
// sees every bad row at once; the launcher passes none.
void check_manifest(const Json& head, const Json& manifest, const Layout& layout,
                    const AddressCheck& check_address, const RowFailure& row_failed = {});

// The steps of `check_manifest`, in its order, for a reader that meets the
// rows one by one rather than as a tree: the members that must equal the
// head's; the archive, whose size the range rows are checked against; the
// bound on the rows' count; each row in order; then the required file
// among them once all are checked.
void check_manifest_head(const Json& head, const Json& manifest);
std::optional<std::uint64_t> check_manifest_archive(const Json& manifest,
                                                    const AddressCheck& check_address);
inline constexpr std::size_t MANIFEST_ROWS_LIMIT = 100000;
void check_row_count(std::size_t rows);

class ManifestRowChecks {
 public:
  ManifestRowChecks(std::optional<std::uint64_t> archive_bytes, const Layout& layout,
                    const AddressCheck& check_address);
  void check(const Json& row);
  void finish() const;

 private:
  std::optional<std::uint64_t> archive_bytes_;
  const Layout& layout_;
  const AddressCheck& check_address_;
  // Case folding makes names equal that a case-insensitive file system
  // would store as one file.
  std::unordered_set<std::string> folded_;
};

// The release archive of a checked manifest.
struct ReleaseArchive {
  std::string url;
  std::uint64_t bytes = 0;
  std::string sha256;
};

// One row of a checked manifest. An object row downloads `object_size` bytes
// from `object`; a range row downloads `compressed_size` bytes at `offset`
// of the release archive. Either way the decoded content is `size` bytes
// with the SHA-256 `sha256`.
struct ReleaseRow {
  std::string path;
  std::string sha256;
  std::uint64_t size = 0;
  std::optional<std::string> object;
  std::uint64_t object_size = 0;
  std::uint64_t offset = 0;
  std::uint64_t compressed_size = 0;
  int method = 0;  // 0 stored, 8 raw deflate
  std::optional<std::string> pack_patch;

  bool is_object() const { return object.has_value(); }
  // What a download of this row transfers.
  std::uint64_t transfer_size() const { return is_object() ? object_size : compressed_size; }
};

// Readers of a manifest that `check_manifest` accepted. On any other
// document they throw MalformedDocument where a value has the wrong shape.
std::optional<ReleaseArchive> release_archive(const Json& manifest);
ReleaseRow release_row(const Json& row);
std::vector<ReleaseRow> release_rows(const Json& manifest);

// A checked manifest as an update run holds it: the values it reads and its
// rows as records, so that the document's tree can go as soon as they are
// read (a tree of 20,000 rows costs several times the records' memory).
struct Release {
  std::string version;
  Json sequence;  // the manifest's own value, which the installed state repeats
  std::optional<ReleaseArchive> archive;
  std::vector<ReleaseRow> rows;
  // Filled by the scan: for each row whose file it found unchanged, the
  // modification time it saw then. The apply leaves those files alone, so
  // the new state takes these times rather than looking at them again.
  std::vector<std::optional<std::int64_t>> unchanged_times;
};

// Rows picked out of a Release's own, which outlives the list: on a first
// install that is every row, and copies would hold them all twice.
using RowRefs = std::vector<std::reference_wrapper<const ReleaseRow>>;

// The Release of a manifest that `check_manifest` accepted; a manifest whose
// "version" is not text throws MalformedDocument, as the readers above do.
Release read_release(const Json& manifest);

// Whether the install folder holds the layout's required file as a regular
// file: the test that an installation is complete.
bool installed(const std::filesystem::path& root, const Layout& layout = DESKTOP);

// The Updater's operations over these documents; they run on the thread that
// drives the Updater.
//
// `manifest`: given a verified feed head (a value that `signed_document`
// gave), fetches the manifest it names and gives it unchanged once every
// check passes. Failures of the fetch pass unchanged.
Json manifest(const Updater& updater, const Json& head);
// `checked_release`: the same fetch and checks, giving the Release that the
// manifest describes; its rows are never held as one JSON tree.
Release checked_release(const Updater& updater, const Json& head);
// `installed`: whether the Updater's install folder holds its layout's
// required file.
bool installed(const Updater& updater);

}  // namespace pallion
