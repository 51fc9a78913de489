// The project's ZIP reader on any file: index it, read every member's
// header, raw bytes and content (bounded), as the first install and the pack
// rebuild do.
#include <exception>

#include "fuzz_input.hpp"
#include "support/zip_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = pallion::fuzz::input_file(pallion::fuzz::bytes_of(data, size), "input.zip");
  try {
    pallion::ZipReader zip(file);
    for (const auto& entry : zip.entries()) {
      try {
        (void)zip.local_header(entry);
        zip.read_raw(
            entry, [](std::string_view) {}, 4096);
        zip.read(
            entry, [](std::string_view) {}, 4096);
        (void)zip.read_all(entry, 1 << 20);
      } catch (const std::exception&) {
      }
    }
  } catch (const std::exception&) {
  }
  return 0;
}
