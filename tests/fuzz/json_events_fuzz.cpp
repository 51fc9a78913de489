// The project's JSON reader against the library's strict parser on any
// bytes: the same events, the same values, a failure for the same texts.
#include "fuzz_input.hpp"
#include "support/json_events_record.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = pallion::fuzz::bytes_of(data, size);
  if (pallion::testbench::reader_events(text) != pallion::testbench::library_events(text))
    __builtin_trap();
  return 0;
}
