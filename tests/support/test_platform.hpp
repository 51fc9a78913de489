#pragma once

// Which system the test program was built for, for the few tests whose
// subject does not exist on the other one and that say so when they skip.
namespace pallion::testbench {

bool windows_test_program();

}  // namespace pallion::testbench
