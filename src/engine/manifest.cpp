#include <string>

#include "engine/release_manifest.hpp"
#include "engine/updater.hpp"

namespace pallion {

Json manifest(const Updater& updater, const Json& head) {
  check_feed_head(head);
  Json document = updater.signed_document(manifest_address(head), MANIFEST_LIMIT);
  // Making a connection applies the address rules; it opens nothing until
  // its first request, and this one is dropped unused.
  const AddressCheck check_address = [&updater](const std::string& url) {
    updater.connection(url);
  };
  check_manifest(head, document, updater.layout, check_address);
  return document;
}

bool installed(const Updater& updater) {
  return installed(updater.root, updater.layout);
}

}  // namespace pallion
