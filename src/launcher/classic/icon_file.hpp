#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The window icon OrvandelKorvane.ico. Tk on X11 reads no .ico, but an .ico
// may carry whole PNG images, which Tk's photo images read; the classic
// window shows the largest of them.
namespace pallion::launcher::classic {

// Where the icon is looked for: the runtime folder "_launcher" in a packaged
// run, the source tree's "packaging" folder in a development run.
std::filesystem::path icon_path();

// The largest PNG image among the entries of an .ico file's bytes; nothing
// when the bytes are no icon file or hold no PNG image. Entries that point
// outside the bytes are passed over.
std::optional<std::string> largest_png_in_ico(std::string_view ico);

}  // namespace pallion::launcher::classic
