// JSON text in any of the encodings a server may send (UTF-8 with or
// without BOM, UTF-16, UTF-32), and both written forms of what it holds.
#include <exception>

#include "fuzz_input.hpp"
#include "support/json_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    auto value = pallion::parse_json_text(pallion::fuzz::bytes_of(data, size));
    auto again = pallion::parse_json_text(pallion::compact_json(value));
    if (again != value) __builtin_trap();
    (void)pallion::people_json(value);
  } catch (const std::exception&) {
  }
  return 0;
}
