#pragma once

#include <exception>
#include <optional>

#include "engine/updater.hpp"
#include "fuzz_input.hpp"
#include "support/json_text.hpp"

// For the targets that check documents the way an update run does: one
// Updater of the fuzzing process, on an origin whose address rules the
// documents' URLs must pass, and the input read as JSON text.
namespace pallion::fuzz {

inline Updater& updater() {
  static Updater instance(scratch() / "install",
                          {.origin = "https://127.0.0.1/updates/", .key = std::string(32, '\x01')});
  return instance;
}

// The input as a JSON document; nothing when it is no JSON text.
inline std::optional<Json> json_input(const std::uint8_t* data, std::size_t size) {
  try {
    return parse_json_text(bytes_of(data, size));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace pallion::fuzz
