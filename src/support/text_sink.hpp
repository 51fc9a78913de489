#pragma once

#include <functional>
#include <string_view>

namespace pallion {

// Receives a text's pieces, in order: how a text of many megabytes (the
// journal and the state of a release of a hundred thousand files) goes to
// its file without ever standing whole in memory.
using TextSink = std::function<void(std::string_view)>;

}  // namespace pallion
