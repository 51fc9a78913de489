// The envelope reader against the JSON library on the same text: whatever
// the reader takes must be JSON, an object whose two members are the texts
// it kept, and what it refuses as no JSON must be none (or nest deeper than
// it allows). A refusal for the wrong shape may come before the rest is
// read, so it says nothing about the rest.
#include <exception>
#include <nlohmann/json.hpp>

#include "engine/envelope_reader.hpp"
#include "engine/update_error.hpp"
#include "fuzz_input.hpp"
#include "support/json_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = pallion::fuzz::bytes_of(data, size);
  std::string converted;
  std::string_view utf8;
  try {
    utf8 = pallion::json_utf8(text, converted);
  } catch (const std::exception&) {
    return 0;
  }
  const bool json = nlohmann::json::accept(utf8.begin(), utf8.end());
  try {
    pallion::EnvelopeText kept = pallion::read_envelope(text);
    if (!json) __builtin_trap();
    auto tree = nlohmann::json::parse(utf8.begin(), utf8.end());
    if (tree.at("payload") != kept.payload || tree.at("signature") != kept.signature)
      __builtin_trap();
  } catch (const pallion::JsonTextError& e) {
    if (json && std::string(e.what()).find("nested too deep") == std::string::npos)
      __builtin_trap();
  } catch (const pallion::UpdateError&) {
  }
  return 0;
}
