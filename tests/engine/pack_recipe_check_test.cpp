// Signed recipes that must be refused before any file is written: another
// pack's recipe, hostile member lists, and headers, ranges and names that
// would write outside the pack or outside the installation.
#include "engine/pack_recipe_check.hpp"

#include <gtest/gtest.h>

#include "engine/update_error.hpp"
#include "pack_scene.hpp"
#include "support/base64.hpp"
#include "support/digest.hpp"

namespace pallion {
namespace {

using fixture::PackScene;
using testbench::PackMember;

// Many different faults share this message, so these cases also compare the reason to show that
// the intended check refused the recipe.
constexpr const char* INVALID = "Receita de recursos inválida.";
constexpr const char* OTHER_VERSION = "Receita de recursos de outra versão.";
constexpr const char* INVALID_LIST = "Lista de recursos inválida.";

std::string header_of(const Json& member) {
  return base64_decode(member["header"].get<std::string>());
}

// Changes the header and nothing else. The member's name, method and offset stay as they were, so
// an edit can make the header disagree with them.
void set_header(Json& member, std::string header) {
  member["header"] = base64_encode(header);
}

struct Case {
  const char* what;
  // Changes the recipe of an otherwise valid pack while it is being published, so the refusal
  // comes from this edit.
  std::function<void(Json&)> edit;
  std::string message;
  std::string reason;  // for "Receita de recursos inválida."
};

class HostileRecipe : public ::testing::Test {
 protected:
  // The three names are nine characters long, so each header takes 39 bytes. The first member's
  // data runs from 39 up to 44, and the second member's data starts at 83.
  std::vector<PackMember> members = {{.name = "res/a.txt", .content = "alpha", .method = 0},
                                     {.name = "res/b.txt", .content = std::string(900, 'b')},
                                     {.name = "res/c.txt", .content = "gamma", .method = 0}};
};

TEST_F(HostileRecipe, IsRefusedWithItsMessageAndNothingIsWritten) {
  // Several rows sit just beyond a rule. For the overlap, b's data moves from 83 to 80, so its
  // 39-byte header would begin at 41, inside the first member's data. The size 8589934593 is 8 GiB
  // plus one byte, and the offset 39.0 is the right number in the wrong type.
  const std::vector<Case> cases = {
      {"protocol 2", [](Json& r) { r["protocol"] = 2; }, OTHER_VERSION, ""},
      {"protocol true", [](Json& r) { r["protocol"] = true; }, OTHER_VERSION, ""},
      {"another pack's digest", [](Json& r) { r["sha256"] = std::string(64, 'a'); }, OTHER_VERSION,
       ""},
      {"another size", [](Json& r) { r["size"] = r["size"].get<int>() + 1; }, OTHER_VERSION, ""},
      {"url on another host",
       [](Json& r) { r["url"] = "https://elsewhere.example/updates/packs/new.dat"; },
       "Endereço não autorizado para atualização.", ""},
      {"no members", [](Json& r) { r["members"] = Json::array(); }, INVALID_LIST, ""},
      {"members not a list", [](Json& r) { r["members"] = Json::object(); }, INVALID_LIST, ""},
      {"100001 members",
       [](Json& r) {
         // The entries are plain zeros, which are not valid members. Getting the list message and
         // not the format one shows that the count is checked before the entries.
         r["members"] = Json::array();
         for (int i = 0; i < 100001; ++i) r["members"].push_back(0);
       },
       INVALID_LIST, ""},
      {"member not an object", [](Json& r) { r["members"][1] = 5; }, INVALID, "format"},
      {"name missing", [](Json& r) { r["members"][0].erase("name"); }, INVALID, "format"},
      {"a \"..\" segment", [](Json& r) { r["members"][0]["name"] = "../../PLXClient.exe"; },
       "Caminho inválido na atualização.", ""},
      {"a backslash", [](Json& r) { r["members"][0]["name"] = "res\\a.txt"; },
       "Nome de arquivo inválido na atualização.", ""},
      {"a name repeated in other case",
       [](Json& r) {
         // The header names the member as the recipe does, so only the
         // repeat is at fault.
         r["members"][2]["name"] = "RES/A.TXT";
         std::string h = header_of(r["members"][2]);
         // Keeps the 30 fixed bytes, replaces the nine name bytes and continues at 39. Both names
         // have the same length, so the name length in the header stays correct.
         set_header(r["members"][2], h.substr(0, 30) + "RES/A.TXT" + h.substr(39));
       },
       INVALID, "duplicate"},
      {"header of 29 bytes",
       [](Json& r) { set_header(r["members"][0], header_of(r["members"][0]).substr(0, 29)); },
       INVALID, "header"},
      {"header without its signature",
       [](Json& r) {
         std::string h = header_of(r["members"][0]);
         h[0] = 'Q';
         set_header(r["members"][0], h);
       },
       INVALID, "header"},
      {"header not strict base64", [](Json& r) { r["members"][0]["header"] = "UEsDBA"; }, INVALID,
       "header"},
      {"data descriptor flag",
       [](Json& r) {
         std::string h = header_of(r["members"][0]);
         // Byte 6 is the low byte of the header's flags, and the value 8 is bit 3, which says that
         // the sizes follow the data.
         h[6] = static_cast<char>(h[6] | 8);
         set_header(r["members"][0], h);
       },
       INVALID, "format"},
      {"header naming another member",
       [](Json& r) {
         std::string h = header_of(r["members"][0]);
         // The name starts at byte 30, so this turns res/a.txt into res/z.txt in the header while
         // the recipe keeps the old name.
         h[30 + 4] = 'z';
         set_header(r["members"][0], h);
       },
       INVALID, "format"},
      {"method differs from the header", [](Json& r) { r["members"][0]["method"] = 8; }, INVALID,
       "format"},
      {"method 1", [](Json& r) { r["members"][0]["method"] = 1; }, INVALID, "format"},
      {"compressedSize a boolean", [](Json& r) { r["members"][0]["compressedSize"] = true; },
       INVALID, "size"},
      {"negative size", [](Json& r) { r["members"][1]["size"] = -1; }, INVALID, "size"},
      {"offset a real", [](Json& r) { r["members"][0]["offset"] = 39.0; }, INVALID, "size"},
      {"overlapping ranges",
       [](Json& r) { r["members"][1]["offset"] = r["members"][1]["offset"].get<int>() - 3; },
       INVALID, "range"},
      {"data past the pack's end",
       [](Json& r) { r["members"][2]["compressedSize"] = r["size"].get<int>(); }, INVALID, "range"},
      {"size above 8 GiB", [](Json& r) { r["members"][1]["size"] = 8589934593LL; }, INVALID,
       "range"},
      {"upper-case digest",
       [](Json& r) {
         // The digest keeps its value and changes only its letter case, so the check must insist
         // on lower case. The cast matters because toupper is undefined for negative char values.
         std::string d = r["members"][0]["compressedSha256"];
         for (char& c : d) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         r["members"][0]["compressedSha256"] = d;
       },
       INVALID, "range"},
      {"tail one byte short",
       [](Json& r) {
         std::string t = base64_decode(r["tail"].get<std::string>());
         // The result is still valid base64, but the end of the last member plus the tail's length
         // is now one less than the pack's size.
         r["tail"] = base64_encode(t.substr(1));
       },
       INVALID, "tail"},
      {"tail missing", [](Json& r) { r.erase("tail"); }, INVALID, "tail"},
  };
  for (const Case& c : cases) {
    // A new scene for each case, because the check that nothing was written would otherwise see
    // the traces of earlier cases.
    PackScene scene;
    ReleaseRow row = scene.publish(members, {}, c.edit);
    try {
      scene.rebuild(row);
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const RecipeError& e) {
      EXPECT_EQ(e.what(), c.message) << c.what;
      EXPECT_EQ(e.reason(), c.reason) << c.what;
    } catch (const UpdateError& e) {
      EXPECT_EQ(e.what(), c.message) << c.what;
      // This handler has no reason to compare, so a row that names one fails here. Such rows must
      // be refused with a RecipeError.
      EXPECT_EQ("", c.reason) << c.what;
    }
    EXPECT_TRUE(scene.wrote_nothing()) << c.what;
    // The refusal must also come before the first request for pack data, not just before the first
    // write.
    EXPECT_TRUE(scene.pack_ranges().empty()) << c.what;
  }
}

TEST_F(HostileRecipe, WithoutATextUrlIsAMalformedDocument) {
  // The null value stands for a recipe without the key, and 7 for one whose url is not text. Both
  // must end in MalformedDocument, not in one of the recipe messages above.
  for (const Json& url : {Json(), Json(7)}) {
    PackScene scene;
    ReleaseRow row = scene.publish(members, {}, [&](Json& r) {
      if (url.is_null())
        r.erase("url");
      else
        r["url"] = url;
    });
    EXPECT_THROW(scene.rebuild(row), MalformedDocument);
    EXPECT_TRUE(scene.wrote_nothing());
  }
}

}  // namespace
}  // namespace pallion
