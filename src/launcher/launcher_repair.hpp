#pragma once

// The first thing a launcher does when it starts: a launcher folder that a
// self-update stopped midway (a crash, a power loss) is made whole again, so
// that the start finds both of its parts. Without its runtime folder the
// launcher would take itself for a development run and never update again.
//
// Runs on the main thread, before anything else of the process.
namespace pallion::launcher {

// Repairs the folder of the running executable. Never fails: a folder that
// cannot be repaired now is left for the next start, and the start goes on.
void repair_own_launcher_folder() noexcept;

}  // namespace pallion::launcher
