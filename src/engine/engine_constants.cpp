#include "engine/engine_constants.hpp"

#include <stdexcept>

#include "engine/build_settings.hpp"

namespace pallion {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  throw std::invalid_argument("the release key is not hexadecimal");
}

// The build checks the form of the keys already; this keeps a hand-made
// build from starting with half a key.
std::string key_bytes(std::string_view hex) {
  if (hex.size() != 64) throw std::invalid_argument("the release key is not 64 hex digits");
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    bytes.push_back(static_cast<char>(hex_value(hex[i]) * 16 + hex_value(hex[i + 1])));
  }
  return bytes;
}

// "HEX" or "HEX,HEX": the keys a release may be signed with.
std::vector<std::string> keys_bytes(std::string_view list) {
  std::vector<std::string> keys;
  for (;;) {
    const auto comma = list.find(',');
    keys.push_back(key_bytes(list.substr(0, comma)));
    if (comma == std::string_view::npos) return keys;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

const std::string ORIGIN = "https://" + std::string(build::ORIGIN_HOST) + "/updates/";
const std::string FEED = ORIGIN + "launcher/latest.json";
const std::vector<std::string> PUBLIC_KEYS = keys_bytes(build::RELEASE_KEY_HEX);

}  // namespace pallion
