/*
 * There is no drive link to pass here, so every folder gets nullopt.
 */
#include "support/host_drive.hpp"

namespace pallion::testbench {

std::optional<std::filesystem::path> name_past_the_drive_link(const std::filesystem::path&) {
  return std::nullopt;
}

}  // namespace pallion::testbench
