/*
 * Judges standard input by the file type behind /dev/stdin; a socket counts too, an error gives
 * false.
 */
#include <filesystem>

#include "support/standard_input.hpp"

namespace pallion::testbench {

bool stdin_is_pipe() {
  std::error_code error;
  auto type = std::filesystem::status("/dev/stdin", error).type();
  return !error &&
         (type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::socket);
}

}  // namespace pallion::testbench
