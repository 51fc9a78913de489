#include "engine/release_manifest.hpp"
#include "publish/commands.hpp"
#include "publish/envelope.hpp"
#include "publish/head_expiry.hpp"
#include "publish/publish_error.hpp"
#include "publish/served_head.hpp"
#include "publish/signed_document.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;

// Only a head this key signed is signed again: whatever else lies in the
// origin folder, a tampered head among it, never gets the key's signature.
Json verified_payload(const fs::path& path, const SigningKey& key) {
  const Envelope envelope = open_envelope(read_head_envelope(path));
  if (!openssl_verifies(key.raw_public(), envelope.signature, envelope.payload))
    throw PublishError(path.string() + " is not signed with this key; publish a release instead");
  Json head;
  try {
    head = parse_json_text(envelope.payload);
  } catch (const JsonTextError&) {
    throw PublishError(path.string() + ": the signed head is not JSON text");
  }
  if (!head.is_object()) throw PublishError(path.string() + ": the signed head is not an object");
  return head;
}

}  // namespace

// Signs the published feed head again with a new expiry, and changes
// nothing else: the manifest, objects and archives stay as they are.
int refresh_command(const CommandLine& options, std::ostream& out) {
  const SigningKey key = SigningKey::load(options.required("key"));
  const int days = expiry_days(options);
  const fs::path path = fs::path(options.required("origin")) / HEAD_NAME;
  Json head = verified_payload(path, key);
  head["expires"] = expires_after(days, std::chrono::system_clock::now());
  // The new expiry may make the head longer than the one it replaces.
  write_signed_document(path, seal_within(compact_json(head), key, FEED_HEAD_LIMIT, HEAD_NAME));
  out << "refreshed the feed head";
  if (const auto version = head.find("version"); version != head.end() && version->is_string())
    out << " of " << version->get<std::string>();
  out << ": it expires " << head["expires"].get<std::string>() << "\n";
  return 0;
}

}  // namespace pallion::publish
