// The checks of a feed head and its manifest, given as the JSON array
// [head, manifest], with the address rules of a real Updater; a manifest
// that passes must also give its rows and archive without failing.
#include <exception>

#include "engine/layout.hpp"
#include "engine/release_manifest.hpp"
#include "engine/updater.hpp"
#include "fuzz_updater.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto input = pallion::fuzz::json_input(data, size);
  if (!input) return 0;
  const pallion::Json& pair = *input;
  if (!pair.is_array() || pair.size() != 2) return 0;
  const bool android = size % 2;
  try {
    pallion::check_feed_head(pair[0]);
    (void)pallion::manifest_address(pair[0]);
    pallion::check_manifest(
        pair[0], pair[1], android ? pallion::ANDROID : pallion::DESKTOP,
        [](const std::string& url) { (void)pallion::fuzz::updater().connection(url); });
  } catch (const std::exception&) {
    return 0;
  }
  // A manifest that passed every check must be readable without surprises.
  (void)pallion::release_rows(pair[1]);
  (void)pallion::release_archive(pair[1]);
  return 0;
}
