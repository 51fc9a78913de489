#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Reads JSON text from UTF-8 (a leading byte-order mark allowed), UTF-16 or
// UTF-32 (with or without a byte-order mark; without one the encoding is
// read off the zero bytes among the first four, as JSON text allows).
Json parse_json_text(std::string_view bytes);

// The compact state form: "," and ":" without spaces, keys in insertion
// order, every non-ASCII character as a \u escape (surrogate pairs above the
// basic plane), no final line end.
std::string compact_json(const Json& value);

// The form for people: two-space indentation, the same escapes, the
// platform's line ends, no final line end.
std::string people_json(const Json& value);

}  // namespace pallion
