#include "engine/feed_head.hpp"

#include "engine/engine_constants.hpp"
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

void check_head_sequence(const Json& head, std::int64_t installed) {
  const auto sequence = head.find("sequence");
  if (sequence == head.end() || !sequence->is_number_integer() ||
      sequence->get<std::int64_t>() < installed)
    throw UpdateError(OLDER_RELEASE);
}

void check_head_for_installed(const Json& head, std::int64_t installed) {
  const auto protocol = head.find("protocol");
  if (protocol == head.end() || !protocol->is_number() || *protocol != PROTOCOL)
    throw UpdateError("Baixe a versão mais recente do atualizador no site do jogo.");
  check_head_sequence(head, installed);
}

Json feed_head(const Updater& updater) {
  Json head = updater.signed_document(updater.feed, FEED_HEAD_LIMIT);
  check_head_expiry(head, updater.clock());
  return head;
}

}  // namespace pallion
