/*
 * Asks Windows for the type of the standard input handle.
 */
#include <windows.h>

#include "support/standard_input.hpp"

namespace pallion::testbench {

bool stdin_is_pipe() {
  return ::GetFileType(::GetStdHandle(STD_INPUT_HANDLE)) == FILE_TYPE_PIPE;
}

}  // namespace pallion::testbench
