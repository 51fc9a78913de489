#include "launcher/classic/progress_text.hpp"

#include <algorithm>

#include "support/exact_percent.hpp"

namespace pallion::launcher::classic {

long progress_percent(std::int64_t done, std::int64_t total) {
  // Rounding is monotone and 100 is whole, so capping after rounding is the
  // same as capping before.
  return static_cast<long>(std::min<std::int64_t>(100, exact_percent(done, total)));
}

std::string progress_detail(std::int64_t done, std::int64_t total,
                            const std::filesystem::path& folder) {
  return std::to_string(progress_percent(done, total)) + "%  ·  " + folder.string();
}

}  // namespace pallion::launcher::classic
