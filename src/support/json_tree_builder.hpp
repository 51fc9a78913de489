#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/json_text.hpp"

// Builds the tree of a JSON text from the parser's events, as nlohmann's own
// builder does (a key met twice keeps its first place and takes its last
// value), with two differences: nesting beyond JSON_DEPTH_LIMIT stops the
// parse before anything deeper is built, and a large object finds a repeated
// key through an index rather than by walking its members. The ordered
// document's own lookup walks every key before the one it looks for, so an
// object of n keys (a state file of n files) cost n * n / 2 comparisons.
//
// One builder per parse, used by the parsing thread only.
namespace pallion {

class JsonTreeBuilder {
 public:
  explicit JsonTreeBuilder(Json& root) : root_(root) {}

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(Json::number_integer_t value) { return put(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return put(value); }
  bool string(std::string& value) { return put(value); }
  bool binary(Json::binary_t& value) { return put(Json::binary(value)); }
  // Both stop the parse (false) beyond JSON_DEPTH_LIMIT levels.
  bool start_object(std::size_t) { return open(Json::object()); }
  bool key(std::string& name);
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_array() { return close(); }
  // Raises the parser's own exception, as nlohmann's builder does.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& failure);

 private:
  struct Open {
    Json* node;
    std::unordered_map<std::string, std::size_t> keys;  // filled once the object is large
  };

  bool put(Json value);
  bool open(Json empty);
  bool close();
  Json* place(Json value);

  Json& root_;
  std::vector<Open> open_;
  Json* member_ = nullptr;  // the value slot of the object key just read
};

}  // namespace pallion
