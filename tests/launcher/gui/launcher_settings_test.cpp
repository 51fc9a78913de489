/*
 * Checks how the launcher's settings are located, read and written back. The path is worked out
 * from a base folder without touching the disk, and loading turns the file into a JSON object, or
 * an empty one if it is unusable. The language is then picked from that object, and saving writes
 * the object with the chosen language. The functions share no state beyond the file, so a caller
 * has to pass the loaded object on to keep the keys it does not know. Files live in temporary
 * folders, and only the base folder test changes the environment.
 */
#include "launcher/gui/launcher_settings.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "support/durable_file.hpp"
#include "support/environment.hpp"
#include "support/temp_folder.hpp"

namespace pallion::launcher::gui {
namespace {
namespace fs = std::filesystem;

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnvironment {
 public:
  // The old value is copied into a string before the change, since the pointer from getenv may no
  // longer be valid afterwards.
  ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  // A variable that was not set before is unset again and not left as an empty string.
  ~ScopedEnvironment() { set(old_ ? old_->c_str() : nullptr); }

 private:
  // Null means unset, while an empty string is set as a value. The base folder test needs both.
  void set(const char* value) {
    if (value) {
      testbench::set_environment(name_, value);
    } else {
      testbench::unset_environment(name_);
    }
  }
  // Only the pointer is kept, so the name must outlive the object. The string literals used here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

TEST(SettingsPath, Base_FromLocalAppDataElseHome) {
  {
    ScopedEnvironment local("LOCALAPPDATA", "/data/local");
    EXPECT_EQ(settings_path(), fs::path("/data/local/OrvandelKorvane/launcher.json"));
  }
  {
    ScopedEnvironment local("LOCALAPPDATA", nullptr);
    ScopedEnvironment home("HOME", "/home/player");
    EXPECT_EQ(settings_path(), fs::path("/home/player/.local/share/OrvandelKorvane/launcher.json"));
  }
  {
    // An empty LOCALAPPDATA is treated like a missing one. Used as it is, it would give a path
    // relative to the current folder.
    ScopedEnvironment local("LOCALAPPDATA", "");
    ScopedEnvironment home("HOME", "/home/player");
    EXPECT_EQ(settings_base(), fs::path("/home/player/.local/share"));
  }
}

TEST(SettingsPath, CreatesNothing) {
  TempFolder temp;
  EXPECT_EQ(settings_path(temp.path()), temp.path() / "OrvandelKorvane" / "launcher.json");
  EXPECT_FALSE(fs::exists(temp.path() / "OrvandelKorvane"));
}

TEST(LoadSettings, BadFiles_GiveEmptyObject) {
  TempFolder temp;
  const fs::path path = temp.path() / "launcher.json";
  EXPECT_EQ(load_settings(path), Json::object());  // missing
  // The list holds an empty file, JSON that is cut off, valid JSON that is not an object, and
  // bytes that are not UTF-8.
  const char* contents[] = {"",     "{\"language\": ", "[\"en\"]", "\"en\"", "42",
                            "null", "\xff\xfe\xfd"};
  for (const char* content : contents) {
    SCOPED_TRACE(content);
    write_file(path, content);
    const Json settings = load_settings(path);
    EXPECT_EQ(settings, Json::object());
    // An empty object still gives a usable language, so a broken file leads to the default and not
    // to a failure.
    EXPECT_EQ(settings_language(settings), "pt-BR");
  }
  fs::remove(path);
  fs::create_directory(path);  // a folder where the file should be
  EXPECT_EQ(load_settings(path), Json::object());
}

TEST(LoadSettings, Object_KeptInOrder) {
  TempFolder temp;
  const fs::path path = temp.path() / "launcher.json";
  // The keys are deliberately out of alphabetical order: a sorting container would give a,
  // language, z.
  write_file(path, R"({"z": 1, "language": "es", "a": [true]})");
  const Json settings = load_settings(path);
  EXPECT_EQ(settings.dump(), R"({"z":1,"language":"es","a":[true]})");
  EXPECT_EQ(settings_language(settings), "es");
}

TEST(SettingsLanguage, OnlyTheThreeCodes) {
  struct Case {
    const char* settings;
    const char* language;
  };
  // The match is exact, so "EN" is refused like "fr". A number or null in place of a string gives
  // the default and does not throw.
  const Case cases[] = {
      {R"({"language": "en"})", "en"},       {R"({"language": "es"})", "es"},
      {R"({"language": "pt-BR"})", "pt-BR"}, {R"({"language": "fr", "x": 1})", "pt-BR"},
      {R"({"language": "EN"})", "pt-BR"},    {R"({"language": 1})", "pt-BR"},
      {R"({"language": null})", "pt-BR"},    {R"({})", "pt-BR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    EXPECT_EQ(settings_language(Json::parse(c.settings)), c.language);
  }
}

TEST(SaveSettings, UnknownLanguage_ReplacedInPlace) {
  TempFolder temp;
  const fs::path path = settings_path(temp.path());
  fs::create_directories(path.parent_path());
  write_file(path, R"({"language": "fr", "x": 1})");
  const Json settings = load_settings(path);
  save_settings(path, settings, settings_language(settings));
  // The language keeps its place before x. Removing and adding it again would move it to the end,
  // and writing only known keys would lose x.
  EXPECT_EQ(read_all(path), R"({"language": "pt-BR", "x": 1})");
}

TEST(SaveSettings, MissingFolders_CreatedAndLanguageAddedLast) {
  TempFolder temp;
  const fs::path path = settings_path(temp.path() / "deep" / "base");
  // Neither the folders nor a language key exist yet. The first save creates the folders and adds
  // the key last, and the second finds the key and changes it where it stands.
  save_settings(path, Json::parse(R"({"b": {"k": [1, 2.5, "x"]}, "a": null})"), "en");
  EXPECT_EQ(read_all(path), R"({"b": {"k": [1, 2.5, "x"]}, "a": null, "language": "en"})");
  save_settings(path, load_settings(path), "es");
  EXPECT_EQ(read_all(path), R"({"b": {"k": [1, 2.5, "x"]}, "a": null, "language": "es"})");
}

TEST(SaveSettings, Text_EscapesNonAsciiOnOneLine) {
  TempFolder temp;
  const fs::path path = temp.path() / "launcher.json";
  save_settings(path, Json::parse(R"({"nome": "Ação ✓ 😀", "l": [], "o": {}})"), "pt-BR");
  EXPECT_EQ(read_all(path), R"({"nome": "A\u00e7\u00e3o \u2713 \ud83d\ude00", "l": [], "o": {}, )"
                            R"("language": "pt-BR"})");
  // Reading the file back joins the pair again, so the escaping loses nothing.
  EXPECT_EQ(load_settings(path)["nome"], "Ação ✓ 😀");
}

TEST(SaveSettings, Unwritable_IgnoredAndRetriedLater) {
  TempFolder temp;
  // A file where the settings folder should be: the folder cannot be made.
  const fs::path base = temp.path() / "base";
  write_file(base, "not a folder");
  const fs::path path = settings_path(base);
  EXPECT_NO_THROW(save_settings(path, Json::object(), "en"));
  EXPECT_FALSE(fs::exists(path));
  // Once the blocking file is gone the same call succeeds, so an earlier failure does not switch
  // saving off.
  fs::remove(base);
  save_settings(path, Json::object(), "en");
  EXPECT_EQ(read_all(path), R"({"language": "en"})");
}

}  // namespace
}  // namespace pallion::launcher::gui
