// The launcher window's own files as a player's disk may hold them: the
// settings file and the art manifest, and what the window reads of them.
#include <exception>

#include "fuzz_input.hpp"
#include "launcher/gui/art_manifest.hpp"
#include "launcher/gui/launcher_settings.hpp"

namespace gui = pallion::launcher::gui;

namespace {

// A file the manifest names must lie inside the art folder.
void expect_inside(const std::filesystem::path& art,
                   const std::optional<std::filesystem::path>& file) {
  if (!file) return;
  auto inside = file->lexically_normal().lexically_relative(art.lexically_normal());
  if (inside.empty() || *inside.begin() == "..") __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto bytes = pallion::fuzz::bytes_of(data, size);
  const auto art = pallion::fuzz::scratch() / "art";
  pallion::fuzz::input_file(bytes, "art/manifest.json");
  auto settings_file = pallion::fuzz::input_file(bytes, "launcher.json");
  try {
    auto settings = gui::load_settings(settings_file);
    (void)gui::settings_language(settings);
    (void)gui::settings_text(settings);
    auto manifest = gui::read_art_manifest(art);
    (void)gui::art_scenes(manifest);
    (void)gui::art_news(manifest);
    expect_inside(art, gui::font_path(art, manifest));
    expect_inside(art, gui::logo_path(art, manifest));
    expect_inside(art, gui::icon_path(art, manifest));
    for (const auto& scene : gui::art_scenes(manifest))
      if (scene.is_object() && scene.contains("file"))
        expect_inside(art, gui::art_member(art, scene["file"]));
  } catch (const std::exception&) {
  }
  return 0;
}
