/*
 * Maps an address under the origin's URL to a file on disk and turns a file on disk back into a
 * name for the report. The lookup strips the URL prefix, cuts off query and fragment, decodes the
 * escapes, and only then splits the result into segments that must each be a plain name. The order
 * matters: "%2e%2e" has to be ".." before the segments are tested.
 */
#include "publish/origin_files.hpp"

#include <optional>

#include "support/percent_decoding.hpp"

namespace pallion::publish {
namespace {

namespace fs = std::filesystem;

// The path below the folder, segment by segment; nothing when a segment is
// empty, a dot segment, or holds a character no file name below the folder
// may hold.
std::optional<fs::path> below(std::string_view relative) {
  fs::path path;
  std::size_t start = 0;
  for (;;) {
    // For the last segment `end` is npos, so the length is huge and substr clips it to the end of
    // the text.
    const std::size_t end = relative.find('/', start);
    const std::string_view segment = relative.substr(start, end - start);
    // The length 3 is spelled out because the set contains a NUL, which would otherwise end the
    // literal after the backslash. "a//b", "a/" and an empty address all fail on an empty segment.
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find_first_of(std::string_view("\\\0:", 3)) != std::string_view::npos)
      return std::nullopt;
    // Going through u8string makes the path read the bytes as UTF-8 instead of the platform's
    // narrow encoding.
    path /= fs::path(std::u8string(segment.begin(), segment.end()));
    if (end == std::string_view::npos) return path;
    start = end + 1;
  }
}

}  // namespace

OriginFiles::OriginFiles(fs::path folder, std::string origin_url)
    : folder_(std::move(folder)), origin_url_(std::move(origin_url)) {}

std::variant<fs::path, std::string> OriginFiles::file(const std::string& url) const {
  if (!url.starts_with(origin_url_)) return std::string("the address is not under " + origin_url_);
  std::string_view rest = std::string_view(url).substr(origin_url_.size());
  // Cut before decoding, so that an escaped "%3F" stays part of the name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::optional<std::string> decoded = percent_decoded(rest);
  const std::optional<fs::path> relative = decoded ? below(*decoded) : std::nullopt;
  if (!relative) return std::string("the address names no file of the origin folder");
  const fs::path path = folder_ / *relative;
  std::error_code ignored;
  // The error_code overload turns a failed status query into "no file" instead of an exception.
  if (!fs::is_regular_file(path, ignored))
    return std::string("the origin folder has no file " + name(path));
  return path;
}

// Works on the text of the paths alone, so the file need not exist.
std::string OriginFiles::name(const fs::path& file) const {
  const std::u8string relative = file.lexically_relative(folder_).generic_u8string();
  return std::string(relative.begin(), relative.end());
}

}  // namespace pallion::publish
