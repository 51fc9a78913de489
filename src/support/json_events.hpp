#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// A reader of UTF-8 JSON text that reports what it reads as events, the
// events of nlohmann's parser-events (SAX) interface, in the same order and
// with the same values, and that refuses exactly the texts nlohmann's
// strict parser refuses. It exists for speed: the library's lexer takes a
// text one character at a time through an input adapter and builds each
// string the same way, about 140 MB/s here, where the large documents of an
// update run (a manifest of tens of thousands of rows, the state file of as
// many files) are read on the path of every run. This reader copies the
// plain runs of a string at once.
//
// Stateless; any thread may call it, each with events of its own.
namespace pallion {

// What the reader reports. A handler that returns false stops the reading,
// which then returns false; `parse_error` gets the failure that ends the
// reading of a text that is not JSON, as a nlohmann parse_error (or
// out_of_range for a number beyond a double's range), and what it returns
// is what the reading returns. Strings are handed over in the reader's own
// buffer, which the handler may move from.
class JsonEvents {
 public:
  virtual ~JsonEvents() = default;
  virtual bool null() = 0;
  virtual bool boolean(bool value) = 0;
  virtual bool number_integer(std::int64_t value) = 0;
  virtual bool number_unsigned(std::uint64_t value) = 0;
  virtual bool number_float(double value, const std::string& text) = 0;
  virtual bool string(std::string& value) = 0;
  virtual bool start_object() = 0;
  virtual bool key(std::string& name) = 0;
  virtual bool end_object() = 0;
  virtual bool start_array() = 0;
  virtual bool end_array() = 0;
  virtual bool parse_error(std::size_t position, const std::string& last_token,
                           const nlohmann::detail::exception& failure) = 0;
};

// Reads one JSON value filling the whole text (white space around it
// allowed, a UTF-8 byte-order mark before it skipped) and reports it to
// `events`. True when the text was read to its end.
bool read_json_events(std::string_view text, JsonEvents& events);

}  // namespace pallion
