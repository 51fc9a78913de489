#include "launcher/classic/progress_text.hpp"

#include <algorithm>
#include <cmath>

namespace pallion::launcher::classic {

long progress_percent(std::int64_t done, std::int64_t total) {
  double share = std::min(100.0, static_cast<double>(done) / static_cast<double>(total) * 100.0);
  // The default floating-point rounding mode is to nearest, ties to even.
  return std::lrint(share);
}

std::string progress_detail(std::int64_t done, std::int64_t total,
                            const std::filesystem::path& folder) {
  return std::to_string(progress_percent(done, total)) + "%  ·  " + folder.string();
}

}  // namespace pallion::launcher::classic
