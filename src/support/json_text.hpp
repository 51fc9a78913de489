#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/json_events.hpp"

// JSON as the engine reads and writes it. Objects keep their keys in the order
// they were written, because state files and result records are compared and
// shown in that order.
//
// Nothing here holds state; every function may be called from any thread.
namespace pallion {

using Json = nlohmann::ordered_json;

// Bytes that are not JSON text, or not text in an encoding JSON allows.
class JsonTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How deep arrays and objects may nest in any JSON text the program reads.
// Nothing it reads nests beyond a handful of levels; the bound keeps a
// hostile "[[[[..." from costing a tree node per byte.
inline constexpr std::size_t JSON_DEPTH_LIMIT = 64;

// Reads JSON text from UTF-8 (a leading byte-order mark allowed), UTF-16 or
// UTF-32 (with or without a byte-order mark; without one the encoding is
// read off the zero bytes among the first four, as JSON text allows).
// Text nested deeper than JSON_DEPTH_LIMIT is refused like any other that
// is not JSON.
Json parse_json_text(std::string_view bytes);

// UTF-8 JSON text (a leading UTF-8 byte-order mark allowed) as Json::parse
// reads it, failing with nlohmann's own exceptions, but with nesting bounded
// by JSON_DEPTH_LIMIT (deeper text is a JsonTextError) and in time that
// grows with the text, however many keys an object holds.
Json parse_utf8_json(std::string_view text);

// A handler of the library's parser-events (SAX) interface, as the reader
// of json_events.hpp reports to it.
template <typename Events>
class LibraryEvents final : public JsonEvents {
 public:
  explicit LibraryEvents(Events& events) : events_(events) {}
  bool null() override { return events_.null(); }
  bool boolean(bool value) override { return events_.boolean(value); }
  bool number_integer(std::int64_t value) override { return events_.number_integer(value); }
  bool number_unsigned(std::uint64_t value) override { return events_.number_unsigned(value); }
  bool number_float(double value, const std::string& text) override {
    return events_.number_float(value, text);
  }
  bool string(std::string& value) override { return events_.string(value); }
  bool start_object() override { return events_.start_object(UNKNOWN_SIZE); }
  bool key(std::string& name) override { return events_.key(name); }
  bool end_object() override { return events_.end_object(); }
  bool start_array() override { return events_.start_array(UNKNOWN_SIZE); }
  bool end_array() override { return events_.end_array(); }
  bool parse_error(std::size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& failure) override {
    return events_.parse_error(position, last_token, failure);
  }

 private:
  static constexpr std::size_t UNKNOWN_SIZE = static_cast<std::size_t>(-1);  // as the library says
  Events& events_;
};

// Runs a parser-events handler (the library's SAX interface) over UTF-8 JSON
// text, with the events and failures the library's own strict parser would
// give it (json_events.hpp). Handlers stop the parse, by returning false,
// only for nesting beyond JSON_DEPTH_LIMIT, which this raises as a
// JsonTextError; every other failure of the text is the handler's own to
// raise.
[[noreturn]] void refuse_deep_json();
template <typename Events>
void parse_utf8_events(std::string_view text, Events& events) {
  LibraryEvents<Events> library(events);
  if (!read_json_events(text, library)) refuse_deep_json();
}

// The UTF-8 form of JSON text in any of those encodings, without its
// byte-order mark: a view into `bytes` when they are UTF-8 already, else
// into `converted`, which holds the conversion. Throws JsonTextError for a
// conversion that fails (a lone surrogate, a cut code unit).
std::string_view json_utf8(std::string_view bytes, std::string& converted);

// The compact state form: "," and ":" without spaces, keys in insertion
// order, every non-ASCII character as a \u escape (surrogate pairs above the
// basic plane), no final line end.
std::string compact_json(const Json& value);

// The form for people: two-space indentation, the same escapes, the
// platform's line ends, no final line end. Bytes of a text that are not
// UTF-8 become U+FFFD, so a record about a folder of any name is written.
std::string people_json(const Json& value);

}  // namespace pallion
