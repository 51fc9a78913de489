#include "engine/state_text_reader.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "support/json_text.hpp"

namespace pallion {

namespace {

// What a container that is open holds: the state object itself, its
// "files" object, one file's entry, or anything else, which is skipped.
enum class Frame { Top, Files, Entry, Skipped };

// A value that is not an integer; only an integer counts as a time or a
// sequence.
struct NotInteger {};

// The records' places by their own names: a table of copies of the names
// would weigh as much again as the records (10 MB at 100,000 files).
class PlaceByName {
 public:
  explicit PlaceByName(const std::vector<StateEntry>& files)
      : places_(0, Hash{&files}, Equal{&files}) {}

  const std::size_t* find(std::string_view name) const {
    const auto found = places_.find(name);
    return found == places_.end() ? nullptr : &*found;
  }
  // `place` is the index of a record that the list holds already.
  std::size_t add(std::size_t place) { return *places_.insert(place).first; }
  void clear() { places_.clear(); }

 private:
  struct Hash {
    using is_transparent = void;
    const std::vector<StateEntry>* files;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
    std::size_t operator()(std::size_t place) const { return (*this)((*files)[place].path); }
  };
  struct Equal {
    using is_transparent = void;
    const std::vector<StateEntry>* files;
    std::string_view name(std::string_view text) const { return text; }
    std::string_view name(std::size_t place) const { return (*files)[place].path; }
    template <typename A, typename B>
    bool operator()(const A& a, const B& b) const {
      return name(a) == name(b);
    }
  };
  std::unordered_set<std::size_t, Hash, Equal> places_;
};

class StateEvents {
 public:
  StateEvents(InstalledState& state, StateFiles files) : state_(state), files_(files) {}

  bool null() { return scalar(NotInteger{}); }
  bool boolean(bool) { return scalar(NotInteger{}); }
  bool number_integer(Json::number_integer_t value) { return scalar(std::int64_t{value}); }
  // As the integer's value in 64 bits, which is how a tree gave it.
  bool number_unsigned(Json::number_unsigned_t value) {
    return scalar(static_cast<std::int64_t>(value));
  }
  bool number_float(Json::number_float_t, const std::string&) { return scalar(NotInteger{}); }
  bool string(std::string& value) { return scalar(value); }
  bool binary(Json::binary_t&) { return scalar(NotInteger{}); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& name) {
    key_ = std::move(name);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) {
    throw JsonTextError(std::string("not JSON text: ") + failure.what());
  }

 private:
  // A value other than a container, in the place the last key names.
  template <typename Value>
  bool scalar(const Value& value) {
    if (open_.empty()) return true;  // a whole text of one value: no state
    switch (open_.back()) {
      case Frame::Top:
        top_member(value);
        break;
      case Frame::Files:
        start_entry();
        break;
      case Frame::Entry:
        entry_member(value);
        break;
      case Frame::Skipped:
        break;
    }
    return true;
  }

  template <typename Value>
  void top_member(const Value& value) {
    if (key_ == "version") state_.version = text_of(value);
    if (key_ == "sequence") state_.sequence = integer_of(value).value_or(0);
    if (key_ == "files") clear_files();
  }

  template <typename Value>
  void entry_member(const Value& value) {
    StateEntry& entry = state_.files[entry_];
    if (key_ == "sha256") entry.sha256 = text_of(value);
    if (key_ == "mtime") entry.mtime = integer_of(value);
  }

  bool open(bool object) {
    if (open_.size() >= JSON_DEPTH_LIMIT) return false;
    open_.push_back(frame_for(object));
    return true;
  }

  Frame frame_for(bool object) {
    if (open_.empty()) return object ? Frame::Top : Frame::Skipped;
    switch (open_.back()) {
      case Frame::Top:
        top_member(NotInteger{});
        return key_ == "files" && object && files_ == StateFiles::Read ? Frame::Files
                                                                       : Frame::Skipped;
      case Frame::Files:
        start_entry();
        return object ? Frame::Entry : Frame::Skipped;
      case Frame::Entry:
        entry_member(NotInteger{});
        return Frame::Skipped;
      case Frame::Skipped:
        return Frame::Skipped;
    }
    return Frame::Skipped;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  // The file the key names, at its first place, its earlier entry dropped.
  void start_entry() {
    if (const std::size_t* place = places_.find(key_)) {
      entry_ = *place;
    } else {
      state_.files.push_back({key_, {}, {}});
      entry_ = places_.add(state_.files.size() - 1);
    }
    state_.files[entry_].sha256.clear();
    state_.files[entry_].mtime.reset();
  }

  void clear_files() {
    state_.files.clear();
    places_.clear();
  }

  static std::string text_of(const std::string& value) { return value; }
  template <typename Other>
  static std::string text_of(const Other&) {
    return {};
  }
  static std::optional<std::int64_t> integer_of(std::int64_t value) { return value; }
  template <typename Other>
  static std::optional<std::int64_t> integer_of(const Other&) {
    return std::nullopt;
  }

  InstalledState& state_;
  const StateFiles files_;
  std::vector<Frame> open_;
  std::string key_;
  PlaceByName places_{state_.files};
  std::size_t entry_ = 0;
};

}  // namespace

InstalledState parse_state_text(std::string_view text, StateFiles files) {
  InstalledState state;
  StateEvents events(state, files);
  // Failures other than nesting are thrown by the events' parse_error.
  parse_utf8_events(text, events);
  return state;
}

}  // namespace pallion
