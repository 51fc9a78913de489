#pragma once

#include <string>

#include "publish/command_line.hpp"
#include "support/rfc3339_time.hpp"

// The feed head's "expires": how long a signed head stays good. Launchers
// refuse a head once its time has passed, so a mirror cannot hold players
// on an old release for longer than this; the publisher re-signs the head
// ("pallion-publish refresh") before then, release or no release.
namespace pallion::publish {

inline constexpr int DEFAULT_EXPIRY_DAYS = 30;
inline constexpr int MAX_EXPIRY_DAYS = 3650;

// The --expires-in value in days: DEFAULT_EXPIRY_DAYS when absent; a
// UsageError for anything but a whole number from 1 to MAX_EXPIRY_DAYS.
int expiry_days(const CommandLine& options);

// The "expires" of a head signed at `now` that stays good for `days` days.
std::string expires_after(int days, WallTime now);

}  // namespace pallion::publish
