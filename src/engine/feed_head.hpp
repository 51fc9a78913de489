#pragma once

#include "engine/updater.hpp"
#include "support/json_text.hpp"
#include "support/rfc3339_time.hpp"

// The signed feed head as a run takes it. Besides its signature, a head may
// carry "expires", an RFC 3339 instant after which its publisher no longer
// vouches for it: a mirror that keeps serving an old head (to hold players
// on an old release) is found out once that time has passed. The publisher
// re-signs the head before then ("pallion-publish refresh").
//
// A run judges the head once, when it takes it, by the Updater's clock: a
// run that began with a current head finishes with it, even when the head
// expires while the run goes on. Launchers that predate "expires" ignore it.
//
// Runs on the thread that drives the Updater.
namespace pallion {

inline constexpr const char* HEAD_EXPIRED =
    "As informações de atualização estão vencidas. Confira a data e a hora do computador.";

inline constexpr const char* OLDER_RELEASE = "O servidor informou uma versão anterior à instalada.";

// A signed but older release never replaces a newer installation, neither
// its game files nor the launcher it announces. Whether the head's
// "sequence" is an integer below `installed` (the installed state's); an
// equal sequence is not older.
bool older_than_installed(const Json& head, std::int64_t installed);

// Throws UpdateError OLDER_RELEASE when the head's "sequence" is missing,
// not an integer or older than `installed`.
void check_head_sequence(const Json& head, std::int64_t installed);

// Throws UpdateError HEAD_EXPIRED when the head's "expires" lies at or before
// `now`, and "Versão de atualização inválida." when "expires" is present but
// not an RFC 3339 text. A head without "expires" passes.
void check_head_expiry(const Json& head, WallTime now);

// The verified feed head at the Updater's `feed`, read to at most
// FEED_HEAD_LIMIT bytes, and refused when it has expired by the Updater's
// clock. Failures of the fetch pass unchanged.
Json feed_head(const Updater& updater);

}  // namespace pallion
