#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "support/json_text.hpp"

// The publisher's side of the pack recipe: describing a finished pack. The
// launcher never builds recipes; it lives in the engine so that the format
// has one home that both sides compile.
namespace pallion {

// The pack breaks a requirement of the recipe; the text says which one and
// where, for the publisher's operator.
class PackRequirementError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The recipe of the pack at `path`, to be published under `url`. Requires
// members laid out one after another from byte 0, each stored or deflated,
// with its sizes in its local header (no data descriptor), not encrypted,
// no folder entries, a local header that agrees with its central directory
// entry, and the central directory right after the last member's data.
// Throws PackRequirementError for a pack that breaks one, ZipError for a
// file that is no ZIP archive, and the file system's own failures.
Json build_recipe(const std::filesystem::path& path, const std::string& url);

}  // namespace pallion
