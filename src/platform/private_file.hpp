#pragma once

#include <filesystem>
#include <string_view>

namespace pallion::platform {

// Creates a new file readable and writable by its owner alone (mode 0600
// where the platform has modes) and writes bytes into it. Fails with
// std::system_error when the file already exists, so a secret is never
// written over another file, nor through a link planted in its place.
void create_private_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace pallion::platform
