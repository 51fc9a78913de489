/*
 * Checks how the art folder is chosen and how its manifest becomes paths and lists. A test writes
 * manifest.json into a temporary folder, or parses one in place, and hands the resulting Json
 * together with the folder to the path and list getters. In those getters a value that is absent
 * or of the wrong type gives the default, while a file name that leaves the folder gives no path
 * at all.
 */
#include "launcher/gui/art_manifest.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/durable_file.hpp"
#include "support/temp_folder.hpp"

namespace pallion::launcher::gui {
namespace {
namespace fs = std::filesystem;

TEST(ArtFolder, RuntimeFolderArt_WhenItIsADirectory) {
  TempFolder temp;
  const fs::path exe = temp.path() / "package";
  const fs::path code_art = temp.path() / "source" / "art";
  EXPECT_EQ(art_folder(exe, code_art), code_art);  // nothing exists: still the code's art
  fs::create_directories(exe / "_launcher");
  // Existence alone is not enough: a plain file at the runtime place leaves the code's art in use.
  write_file(exe / "_launcher" / "art", "a file, not a folder");
  EXPECT_EQ(art_folder(exe, code_art), code_art);
  // The file has to go first, because a folder cannot be created where a file has the same name.
  fs::remove(exe / "_launcher" / "art");
  fs::create_directories(exe / "_launcher" / "art");
  EXPECT_EQ(art_folder(exe, code_art), exe / "_launcher" / "art");
}

TEST(ArtFolder, ThisProcess_GivesAnArtFolder) {
  EXPECT_EQ(art_folder().filename(), "art");
}

TEST(ArtManifest, MissingOrBad_GivesDefaults) {
  TempFolder temp;
  const fs::path art = temp.path();
  // The nullptr case must stay first: the rounds share one folder, so once a manifest.json is
  // written no later round can find it missing.
  const char* contents[] = {nullptr, "", "{not json", "[1, 2]", "\"x\""};
  for (const char* content : contents) {
    SCOPED_TRACE(content ? content : "(missing)");
    if (content) write_file(art / "manifest.json", content);
    const Json manifest = read_art_manifest(art);
    // Valid JSON of another kind, such as [1, 2], reads as an empty object just like text that
    // does not parse.
    EXPECT_EQ(manifest, Json::object());
    EXPECT_EQ(font_path(art, manifest), art / "Crystal-Regular.ttf");
    EXPECT_EQ(logo_path(art, manifest), art / "logo.png");
    EXPECT_EQ(icon_path(art, manifest), art / "icon.png");
    EXPECT_EQ(art_scenes(manifest), Json::array());
    EXPECT_EQ(art_news(manifest), Json::array());
  }
}

TEST(ArtManifest, Values_ReadRelativeToArtFolder) {
  TempFolder temp;
  const fs::path art = temp.path();
  write_file(art / "manifest.json", R"({
    "font": "fonts/Face.ttf", "logo": "Logo.png", "icon": "i.png",
    "scenes": [{"file": "a.png", "names": {"en": "Harbour"}}, {"file": "b.png"}],
    "news": [{"title": "Olá"}]
  })");
  const Json manifest = read_art_manifest(art);
  EXPECT_EQ(font_path(art, manifest), art / "fonts" / "Face.ttf");
  EXPECT_EQ(logo_path(art, manifest), art / "Logo.png");
  EXPECT_EQ(icon_path(art, manifest), art / "i.png");
  EXPECT_EQ(art_scenes(manifest).dump(),
            R"([{"file":"a.png","names":{"en":"Harbour"}},{"file":"b.png"}])");
  EXPECT_EQ(art_news(manifest)[0]["title"], "Olá");
}

TEST(ArtManifest, WrongTypes_FallBackToDefaults) {
  const fs::path art = "/art";
  const Json manifest = Json::parse(R"({"font": 5, "logo": null, "scenes": {}, "news": "x"})");
  EXPECT_EQ(font_path(art, manifest), art / "Crystal-Regular.ttf");
  EXPECT_EQ(logo_path(art, manifest), art / "logo.png");
  EXPECT_EQ(art_scenes(manifest), Json::array());
  EXPECT_EQ(art_news(manifest), Json::array());
}

TEST(ArtMember, NamesThatLeaveTheFolder_GiveNothing) {
  const fs::path art = "/opt/launcher/art";
  struct Case {
    Json name;
    std::optional<fs::path> path;
  };
  // Two dots inside a name are allowed, as in a..b.png, but not as a path part that climbs out:
  // cards/../../x.png goes up twice after one folder down and ends beside art.
  const Case cases[] = {
      {"logo.png", art / "logo.png"},      {"cards/a.png", art / "cards" / "a.png"},
      {"a..b.png", art / "a..b.png"},      {"", std::nullopt},
      {"/etc/passwd", std::nullopt},       {"../secret.png", std::nullopt},
      {"cards/../../x.png", std::nullopt}, {3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.dump());
    EXPECT_EQ(art_member(art, c.name), c.path);
  }
  // Unlike a logo of the wrong type, a string that leaves the folder does not fall back to
  // logo.png.
  EXPECT_EQ(logo_path(art, Json::parse(R"({"logo": "../x.png"})")), std::nullopt);
}

}  // namespace
}  // namespace pallion::launcher::gui
