#pragma once

// Names the calling thread as debuggers and process listings show it. Names
// are short (at most 15 bytes reach the system here); a name the system
// refuses is dropped, since it only serves diagnosis.
namespace pallion::platform {

void name_current_thread(const char* name);

}  // namespace pallion::platform
