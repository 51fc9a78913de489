// The checks of a feed head and its manifest, given as the JSON array
// [head, manifest], with the address rules of a real Updater; a manifest
// that passes must also give its rows and archive without failing. The
// reader that meets the rows one by one must come to the same outcome as
// the whole tree's checks, for the manifest's text.
#include <exception>
#include <string>

#include "engine/layout.hpp"
#include "engine/release_manifest.hpp"
#include "engine/release_reader.hpp"
#include "engine/updater.hpp"
#include "fuzz_updater.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto input = pallion::fuzz::json_input(data, size);
  if (!input) return 0;
  const pallion::Json& pair = *input;
  if (!pair.is_array() || pair.size() != 2) return 0;
  const bool android = size % 2;
  const pallion::Layout& layout = android ? pallion::ANDROID : pallion::DESKTOP;
  const pallion::AddressCheck check_address = [](const std::string& url) {
    (void)pallion::fuzz::updater().connection(url);
  };
  const auto outcome = [&](auto check) -> std::string {
    try {
      pallion::check_feed_head(pair[0]);
      (void)pallion::manifest_address(pair[0]);
      check();
      return "";
    } catch (const std::exception& failure) {
      return std::string("failed: ") + failure.what();
    }
  };
  const std::string whole =
      outcome([&] { pallion::check_manifest(pair[0], pair[1], layout, check_address); });
  const std::string streamed = outcome([&] {
    (void)pallion::read_checked_release(pallion::compact_json(pair[1]), pair[0], layout,
                                        check_address);
  });
  if (streamed != whole) __builtin_trap();
  if (!whole.empty()) return 0;
  // A manifest that passed every check must be readable without surprises.
  (void)pallion::release_rows(pair[1]);
  (void)pallion::release_archive(pair[1]);
  return 0;
}
