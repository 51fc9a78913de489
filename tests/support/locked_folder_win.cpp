#include "support/locked_folder.hpp"

namespace pallion::testbench {

// A read-only folder on Windows still lets its owner rename and delete its
// entries: nothing here locks one.
LockedFolder::LockedFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}

LockedFolder::~LockedFolder() = default;

}  // namespace pallion::testbench
