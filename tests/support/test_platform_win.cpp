/*
 * Answers yes, as the Windows build's side of the question.
 */
#include "support/test_platform.hpp"

namespace pallion::testbench {

bool windows_test_program() {
  return true;
}

}  // namespace pallion::testbench
