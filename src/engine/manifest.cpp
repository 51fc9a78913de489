/*
 * Fetches the signed manifest a feed head points to and checks it against that head and the
 * updater's layout. Both fetching functions check the head before deriving an address from it; one
 * returns the parsed document, the other a Release read straight from the payload text.
 */
#include <string>

#include "engine/release_manifest.hpp"
#include "engine/release_reader.hpp"
#include "engine/update_error.hpp"
#include "engine/updater.hpp"
#include "engine/verification_messages.hpp"

namespace pallion {

namespace {

AddressCheck address_check(const Updater& updater) {
  // The result is dropped, so an address is refused only by a throw. The updater is held by
  // reference and must outlive the check.
  return [&updater](const std::string& url) { (void)updater.address(url); };
}

}  // namespace

Json manifest(const Updater& updater, const Json& head) {
  check_feed_head(head);
  Json document = updater.signed_document(manifest_address(head), MANIFEST_LIMIT);
  check_manifest(head, document, updater.layout, address_check(updater));
  return document;
}

Release checked_release(const Updater& updater, const Json& head) {
  check_feed_head(head);
  const std::string payload = updater.signed_payload(manifest_address(head), MANIFEST_LIMIT);
  const AddressCheck check_address = address_check(updater);
  try {
    return read_checked_release(payload, head, updater.layout, check_address);
  } catch (const JsonTextError&) {
    // Proved by its signature but no JSON: as any document that does not
    // prove itself.
    throw UpdateError(DOCUMENT_UNVERIFIED);
  }
}

bool installed(const Updater& updater) {
  return installed(updater.root, updater.layout);
}

}  // namespace pallion
