#pragma once

// What this process's standard input is, for a test server that ends when
// its parent goes: a pipe is a lifeline from the parent; a terminal or the
// null device is not, since a background job's input is often the latter.
namespace pallion::testbench {

bool stdin_is_pipe();

}  // namespace pallion::testbench
