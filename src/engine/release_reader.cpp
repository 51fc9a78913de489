#include "engine/release_reader.hpp"

#include <algorithm>
#include <exception>
#include <new>
#include <optional>

#include "support/json_tree_builder.hpp"

namespace pallion {

namespace {

// The rows as they arrive: each checked against the manifest's members read
// before its "files" (the publisher writes "files" last) and kept as a
// record; from the first that fails, only counted. Failures wait until the
// manifest's other members have been checked after the parse.
class RowIntake {
 public:
  // `text_bytes`: the manifest text's size, which bounds how many rows it
  // can hold.
  RowIntake(const Layout& layout, const AddressCheck& check_address, std::size_t text_bytes)
      : layout_(layout),
        check_address_(check_address),
        most_rows_(std::min(MANIFEST_ROWS_LIMIT, text_bytes / SMALLEST_ROW_BYTES)) {}

  void begin(const Json& manifest_so_far) {
    std::optional<std::uint64_t> archive_bytes;
    archive_failure_ = nullptr;
    try {
      archive_bytes = check_manifest_archive(manifest_so_far, check_address_);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      archive_failure_ = std::current_exception();
    }
    checks_.emplace(archive_bytes, layout_, check_address_);
    rows_.clear();
    // Room for as many rows as the text can hold, taken once: only the
    // records' own pages are ever touched, and the list never holds its old
    // and new storage at once as it would while doubling (36 MB at 100,000
    // rows).
    rows_.reserve(most_rows_);
    count_ = 0;
    failure_ = nullptr;
  }

  void take(const Json& row) {
    if (++count_ > MANIFEST_ROWS_LIMIT || archive_failure_ || failure_) return;
    try {
      checks_->check(row);
      rows_.push_back(release_row(row));
    } catch (const std::bad_alloc&) {
      throw;
    } catch (...) {
      failure_ = std::current_exception();
    }
  }

  // After the members that must equal the head's have passed: the archive,
  // the rows' count, the first failing row, the required file.
  std::vector<ReleaseRow> finish() {
    if (archive_failure_) std::rethrow_exception(archive_failure_);
    check_row_count(count_);
    if (failure_) std::rethrow_exception(failure_);
    checks_->finish();
    return std::move(rows_);
  }

 private:
  const Layout& layout_;
  const AddressCheck& check_address_;
  std::optional<ManifestRowChecks> checks_;
  // No row passes its checks in fewer bytes: its "sha256" alone is 75, its
  // "path" at least 10 more, with the braces and the comma between rows.
  static constexpr std::size_t SMALLEST_ROW_BYTES = 88;

  const std::size_t most_rows_;
  std::vector<ReleaseRow> rows_;
  std::size_t count_ = 0;
  std::exception_ptr archive_failure_;
  std::exception_ptr failure_;
};

// The parser's events: the manifest's members go to a tree as usual, but
// each item of its "files" list is built alone and handed to the intake
// (the tree gets an empty list). `reread` is set for a text whose rows were
// not checked against what a whole tree holds: a member of the manifest
// after its "files", or a second "files".
class ManifestEvents {
 public:
  ManifestEvents(Json& manifest, RowIntake& intake)
      : manifest_(manifest), tree_(manifest), intake_(intake) {}

  bool null() {
    return scalar([](JsonTreeBuilder& to) { return to.null(); }, [] { return Json(); });
  }
  bool boolean(bool value) {
    return scalar([&](JsonTreeBuilder& to) { return to.boolean(value); },
                  [&] { return Json(value); });
  }
  bool number_integer(Json::number_integer_t value) {
    return scalar([&](JsonTreeBuilder& to) { return to.number_integer(value); },
                  [&] { return Json(value); });
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    return scalar([&](JsonTreeBuilder& to) { return to.number_unsigned(value); },
                  [&] { return Json(value); });
  }
  bool number_float(Json::number_float_t value, const std::string& text) {
    return scalar([&](JsonTreeBuilder& to) { return to.number_float(value, text); },
                  [&] { return Json(value); });
  }
  bool string(std::string& value) {
    return scalar([&](JsonTreeBuilder& to) { return to.string(value); },
                  [&] { return Json(value); });
  }
  bool binary(Json::binary_t& value) {
    return scalar([&](JsonTreeBuilder& to) { return to.binary(value); },
                  [&] { return Json::binary(value); });
  }

  bool start_object(std::size_t size) {
    return open([&](JsonTreeBuilder& to) { return to.start_object(size); });
  }
  bool start_array(std::size_t size) {
    if (!row_ && depth_ == 1 && key_ == "files") {
      reread |= files_seen_;
      files_seen_ = in_files_ = true;
      intake_.begin(manifest_);
    }
    return open([&](JsonTreeBuilder& to) { return to.start_array(size); });
  }
  bool end_object() {
    return close([](JsonTreeBuilder& to) { return to.end_object(); });
  }
  bool end_array() {
    return close([](JsonTreeBuilder& to) { return to.end_array(); });
  }
  bool key(std::string& name) {
    if (row_) return row_->key(name);
    if (depth_ == 1) {
      key_ = name;
      reread |= files_seen_;
    }
    return tree_.key(name);
  }
  bool parse_error(std::size_t at, const std::string& token,
                   const nlohmann::detail::exception& failure) {
    return tree_.parse_error(at, token, failure);
  }

  bool files_seen() const { return files_seen_; }
  bool reread = false;

 private:
  // An item of the list itself, not a value inside one.
  bool at_item() const { return in_files_ && !row_ && depth_ == 2; }

  template <typename Forward, typename Item>
  bool scalar(Forward forward, Item item) {
    if (row_) return forward(*row_);
    if (at_item()) {
      intake_.take(item());
      return true;
    }
    return forward(tree_);
  }

  template <typename Forward>
  bool open(Forward forward) {
    if (depth_ >= JSON_DEPTH_LIMIT) return false;
    const bool item = at_item();
    if (item) {
      row_tree_ = Json();
      row_.emplace(row_tree_);
    }
    ++depth_;
    const bool opened = forward(row_ ? *row_ : tree_);
    // Room for a row's members at once rather than growing to them one
    // doubling at a time; only one row is ever held.
    if (item && row_tree_.is_object()) row_tree_.get_ref<Json::object_t&>().reserve(ROW_MEMBERS);
    return opened;
  }

  static constexpr std::size_t ROW_MEMBERS = 8;

  template <typename Forward>
  bool close(Forward forward) {
    --depth_;
    if (!row_) {
      if (in_files_ && depth_ == 1) in_files_ = false;
      return forward(tree_);
    }
    const bool closed = forward(*row_);
    if (depth_ == 2) {
      row_.reset();
      intake_.take(row_tree_);
      row_tree_ = Json();
    }
    return closed;
  }

  Json& manifest_;
  JsonTreeBuilder tree_;
  RowIntake& intake_;
  std::optional<JsonTreeBuilder> row_;  // while an item of the list is open
  Json row_tree_;
  std::size_t depth_ = 0;
  std::string key_;  // the manifest's member being read
  bool in_files_ = false, files_seen_ = false;
};

}  // namespace

Release read_checked_release(std::string_view bytes, const Json& head, const Layout& layout,
                             const AddressCheck& check_address) {
  std::string converted;
  const std::string_view text = json_utf8(bytes, converted);
  Json manifest;
  RowIntake intake(layout, check_address, text.size());
  ManifestEvents events(manifest, intake);
  try {
    parse_utf8_events(text, events);
  } catch (const nlohmann::json::exception& e) {
    throw JsonTextError(std::string("not JSON text: ") + e.what());
  }
  if (events.reread || !events.files_seen()) {
    // Rare shapes, and every manifest without a list of rows: the whole
    // tree's checks, which raise what such a manifest is refused for.
    manifest = parse_utf8_json(text);
    check_manifest(head, manifest, layout, check_address);
    return read_release(manifest);
  }
  check_manifest_head(head, manifest);
  std::vector<ReleaseRow> rows = intake.finish();
  Release release = read_release(manifest);
  release.rows = std::move(rows);
  return release;
}

}  // namespace pallion
