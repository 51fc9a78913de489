/*
 * Moves the constructor's by-value arguments into the members, so a Layout owns its names and
 * sets.
 */
#include "engine/layout.hpp"

#include <utility>

namespace pallion {

Layout::Layout(std::string required, NameSet files, NameSet folders, LayoutTraits traits)
    : required_(std::move(required)),
      files_(std::move(files)),
      folders_(std::move(folders)),
      traits_(std::move(traits)) {}

}  // namespace pallion
