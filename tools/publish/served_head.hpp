#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "support/json_text.hpp"

// The feed head that an origin folder serves, as the publisher's commands
// read it before they replace it.
namespace pallion::publish {

inline constexpr const char* HEAD_NAME = "launcher/latest.json";

// The head's envelope as the file holds it; never more than a launcher
// reads. A PublishError when it cannot be read or is larger than that.
std::string read_head_envelope(const std::filesystem::path& file);

// The payload of the origin folder's head when it is a JSON object that
// opens from its envelope, whoever signed it (launchers that trust an
// earlier release key may have installed it); nothing when there is no
// head or it does not open, which a release then replaces.
std::optional<Json> served_head(const std::filesystem::path& origin);

}  // namespace pallion::publish
