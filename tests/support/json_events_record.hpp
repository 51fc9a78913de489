#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/json_text.hpp"

// The events a JSON reading reports, written down one line each, so that
// the project's reader and the library's parser can be compared text for
// text: a double by its bits (so -0.0 is not 0.0) and its text, a failure
// by the class of its exception, then whether the reading ended true. A key
// named "stop" makes the handler stop the reading.
namespace pallion::testbench {

class EventRecord {
 public:
  bool null() { return add("null"); }
  bool boolean(bool value) { return add(value ? "true" : "false"); }
  bool number_integer(Json::number_integer_t value) { return add("int " + std::to_string(value)); }
  bool number_unsigned(Json::number_unsigned_t value) {
    return add("uint " + std::to_string(value));
  }
  bool number_float(Json::number_float_t value, const std::string& text) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return add("float " + std::to_string(bits) + " " + text);
  }
  bool string(std::string& value) { return add("string " + value); }
  bool binary(Json::binary_t&) { return add("binary"); }
  bool start_object(std::size_t) { return add("{"); }
  bool key(std::string& name) {
    add("key " + name);
    return name == "stop" ? add("stopped") && false : true;
  }
  bool end_object() { return add("}"); }
  bool start_array(std::size_t) { return add("["); }
  bool end_array() { return add("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure) {
    add(failure.id / 100 == 4 ? "out_of_range" : failure.id / 100 == 1 ? "parse_error" : "other");
    return false;
  }

  std::vector<std::string> lines;

 private:
  bool add(std::string line) {
    lines.push_back(std::move(line));
    return true;
  }
};

inline std::vector<std::string> library_events(std::string_view text) {
  EventRecord record;
  const bool read = Json::sax_parse(text.begin(), text.end(), &record);
  record.lines.push_back(read ? "read" : "not read");
  return record.lines;
}

// The reader gets the text in an allocation of its exact size, with no
// string's NUL after it, so that a sanitizer build sees a read past its end.
inline std::vector<std::string> reader_events(std::string_view text) {
  const std::unique_ptr<char[]> exact(new char[text.size()]);
  std::copy(text.begin(), text.end(), exact.get());
  EventRecord record;
  LibraryEvents<EventRecord> events(record);
  const bool read = read_json_events(std::string_view(exact.get(), text.size()), events);
  record.lines.push_back(read ? "read" : "not read");
  return record.lines;
}

}  // namespace pallion::testbench
