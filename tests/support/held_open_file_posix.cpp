/*
 * Ignores the path and opens nothing, leaving handle_ null.
 */
#include "support/held_open_file.hpp"

namespace pallion::testbench {

HeldOpenFile::HeldOpenFile(const std::filesystem::path&) {}

HeldOpenFile::~HeldOpenFile() = default;

}  // namespace pallion::testbench
