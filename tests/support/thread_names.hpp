#pragma once

#include <string>

// Whether a thread of this test program has that name, as system monitors
// and debuggers show it.
namespace pallion::testbench {

bool thread_named(const std::string& name);

}  // namespace pallion::testbench
