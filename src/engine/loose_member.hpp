#pragma once

// The second source of a pack member's data: the loose installed file that
// mirrors the member, stored as it is or recompressed with the publisher's
// deflate parameters. It helps exactly when those bytes equal the member's
// stored data; anything else falls through to the download. Runs on the
// update run's worker thread.
namespace pallion {

class MemberData;
class Updater;
struct PreparedMember;

// When the loose file is a regular file of the member's uncompressed size:
// restarts `data` and writes the file's bytes (method 0) or their raw
// deflate (method 8) into it. Gives whether that is the member's data. A
// loose file that cannot be read gives false; a cancellation passes through.
bool copy_loose_file(const Updater& updater, const PreparedMember& member, MemberData& data);

}  // namespace pallion
