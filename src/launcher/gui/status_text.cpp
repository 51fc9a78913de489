#include "launcher/gui/status_text.hpp"

#include <algorithm>
#include <vector>

#include "launcher/gui/message_translation.hpp"
#include "launcher/gui/size_time_text.hpp"
#include "launcher/gui/strings.hpp"
#include "support/exact_percent.hpp"
#include "ui/palette.hpp"

namespace pallion::launcher::gui {
namespace {

// Speeds up to 1 KB/s are noise from the first samples of a run, too small
// to predict a time left from.
constexpr double MEANINGFUL_SPEED = 1024;

// The engine's labels are Portuguese; other languages show nothing rather
// than a text the player may not read.
std::string label_for(const StatusInput& in) {
  return in.language == "pt-BR" ? in.progress.label : std::string();
}

// The run's progress as the exact share part / whole, so that the title's
// percentage rounds a true half to the even neighbour; nothing while the
// end is unknown.
struct Share {
  WideCount part;
  WideCount whole;
};

std::optional<Share> share_of(const StatusInput& in) {
  const auto& p = in.progress;
  if (p.total == 0) return std::nullopt;
  if (!in.phase) return Share{p.done, p.total};
  const auto [index, count] = *in.phase;
  // The phase has moved on to a row that has not reported yet: the last
  // report was a row before it, and the new row has done nothing so far.
  const std::int64_t done = p.row && *p.row < index ? 0 : p.done;
  return Share{WideCount(index) * p.total + done,
               WideCount(std::max<std::int64_t>(1, count)) * p.total};
}

std::string transfer_detail(const StatusInput& in) {
  std::vector<std::string> parts;
  if (in.downloaded != 0)
    parts.push_back(t(in.language, "downloaded", {{"mb", size_text(double(in.downloaded))}}));
  if (in.speed > MEANINGFUL_SPEED) {
    parts.push_back(t(in.language, "speed", {{"speed", size_text(in.speed)}}));
    if (in.total_bytes != 0) {
      // The speed is above MEANINGFUL_SPEED here, so it is never zero. The clamp gives 0 seconds
      // once more bytes have arrived than the total promised. With 6000000 bytes missing at
      // 2000000 per second, 3 seconds are left.
      const double left =
          double(std::max<std::int64_t>(0, in.total_bytes - in.downloaded)) / in.speed;
      parts.push_back(t(in.language, "eta", {{"eta", time_text(left)}}));
    }
  }
  // The label stands in only when there are neither bytes nor a meaningful speed to show.
  if (parts.empty()) return label_for(in);
  std::string detail = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) detail += " · " + parts[i];
  return detail;
}

StatusRecord updating(const StatusInput& in) {
  const auto share = share_of(in);
  std::optional<double> fraction;
  std::string title = t(in.language, in.playable ? "updating" : "installing");
  if (share) {
    fraction = double(share->part) / double(share->whole);
    title += "  " + std::to_string(exact_percent(share->part, share->whole)) + "%";
  }
  return {title, transfer_detail(in), fraction, ui::INK};
}

StatusRecord ready(const StatusInput& in) {
  // A waiting message takes the place of the up-to-date line and the version, and turns the title
  // gold.
  if (!in.message.empty()) return {t(in.language, "ready"), in.message, 1.0, ui::GOLD};
  std::string detail = t(in.language, "upToDate");
  if (!in.version.empty()) detail += "  ·  " + t(in.language, "version", {{"version", in.version}});
  return {t(in.language, "ready"), detail, 1.0, ui::SUCCESS};
}

}  // namespace

StatusRecord status_record(const StatusInput& in) {
  if (in.state == "checking")
    return {t(in.language, "checking"), label_for(in), std::nullopt, ui::INK};
  if (in.state == "updating") return updating(in);
  if (in.state == "running") return {t(in.language, "running"), "", 1.0, ui::SUCCESS};
  if (in.state == "error") {
    std::string detail = engine_message(in.message, in.language);
    // The error state never leaves the detail line blank.
    if (detail.empty()) detail = t(in.language, "generic");
    return {t(in.language, "failed"), detail, 0.0, ui::DANGER};
  }
  return ready(in);
}

}  // namespace pallion::launcher::gui
