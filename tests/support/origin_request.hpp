#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// How the test origin reads the parts of a request that choose what it sends:
// the target's path and the Range header. Pure functions on text, so that the
// rules that keep the origin inside its folder are tested without a socket.
namespace pallion::testbench {

// The file a request target names under the served folder, or the status of
// the refusal: 400 for a target that is not an absolute path, a bad percent
// escape, a NUL byte or a ".." component.
struct TargetPath {
  std::optional<std::filesystem::path> relative;  // empty path for "/"
  int refusal = 0;
};

// The query and fragment are dropped; each path segment is percent-decoded on
// its own, so "%2F" inside a segment cannot make a new component, and "." or
// empty segments are skipped.
TargetPath decode_target(std::string_view target);

// The part of a target that fault and gzip settings may also be keyed by.
std::string_view target_path_text(std::string_view target);

// What a Range header asks of a body of a given length.
struct RangeAsk {
  enum class Kind { WHOLE, PART, UNSATISFIABLE } kind = Kind::WHOLE;
  std::uint64_t first = 0, last = 0;  // inclusive, for PART
};

// One "bytes=" range: "a-b", "a-" or the suffix "-n". A last byte beyond the
// end is cut to the end; a first byte at or beyond it is unsatisfiable. Text
// that is not one well-formed byte range (several ranges, another unit,
// a > b) is ignored and the whole body is served, as HTTP allows.
RangeAsk read_range(std::string_view header, std::uint64_t total);

}  // namespace pallion::testbench
