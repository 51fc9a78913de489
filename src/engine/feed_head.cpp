#include "engine/feed_head.hpp"

#include "engine/release_manifest.hpp"
#include "engine/update_error.hpp"

namespace pallion {

void check_head_expiry(const Json& head, WallTime now) {
  if (!head.is_object()) return;
  const auto expires = head.find("expires");
  if (expires == head.end()) return;
  const auto instant =
      expires->is_string() ? parse_rfc3339(expires->get_ref<const std::string&>()) : std::nullopt;
  if (!instant) throw UpdateError("Versão de atualização inválida.");
  if (now >= *instant) throw UpdateError(HEAD_EXPIRED);
}

bool older_than_installed(const Json& head, std::int64_t installed) {
  const auto sequence = head.find("sequence");
  return sequence != head.end() && sequence->is_number_integer() &&
         sequence->get<std::int64_t>() < installed;
}

void check_head_sequence(const Json& head, std::int64_t installed) {
  const auto sequence = head.find("sequence");
  if (sequence == head.end() || !sequence->is_number_integer() ||
      older_than_installed(head, installed))
    throw UpdateError(OLDER_RELEASE);
}

Json feed_head(const Updater& updater) {
  Json head = updater.signed_document(updater.feed, FEED_HEAD_LIMIT);
  check_head_expiry(head, updater.clock());
  return head;
}

}  // namespace pallion
