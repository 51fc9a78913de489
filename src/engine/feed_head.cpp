/*
 * Fetches the signed feed head and refuses an expired one; the sequence checks stand apart, for
 * callers to make against the installed state.
 */
#include "engine/feed_head.hpp"

#include <optional>

#include "engine/release_manifest.hpp"
#include "engine/update_error.hpp"

namespace pallion {

void check_head_expiry(const Json& head, WallTime now) {
  if (!head.is_object()) return;
  const auto expires = head.find("expires");
  if (expires == head.end()) return;
  // The type test comes first because get_ref throws a JSON error, not UpdateError, on a value
  // that is no text.
  const auto instant =
      expires->is_string() ? parse_rfc3339(expires->get_ref<const std::string&>()) : std::nullopt;
  if (!instant) throw UpdateError("Versão de atualização inválida.");
  if (now >= *instant) throw UpdateError(HEAD_EXPIRED);
}

namespace {

std::optional<std::int64_t> integer_sequence(const Json& head) {
  const auto sequence = head.find("sequence");
  if (sequence == head.end() || !sequence->is_number_integer()) return std::nullopt;
  return sequence->get<std::int64_t>();
}

}  // namespace

bool older_than_installed(const Json& head, std::int64_t installed) {
  const auto sequence = integer_sequence(head);
  // A missing or non-integer sequence is not older here, though check_head_sequence refuses it.
  // With 7 installed, 6 gives true, 7 gives false.
  return sequence && *sequence < installed;
}

void check_head_sequence(const Json& head, std::int64_t installed) {
  const auto sequence = integer_sequence(head);
  if (!sequence || *sequence < installed) throw UpdateError(OLDER_RELEASE);
}

Json feed_head(const Updater& updater) {
  Json head = updater.signed_document(updater.feed, FEED_HEAD_LIMIT);
  check_head_expiry(head, updater.clock());
  return head;
}

}  // namespace pallion
